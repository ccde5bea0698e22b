// A caller over TCP, as board serve hands one to the door (DOORPC_COM1=fd:3,
// telnet, a remote ANSI call on node 1 of a board made by build/board):
//   1. the time from the caller's connection to the whole prompt arriving
//      (the door started on the connection), median of several calls;
//   2. the round trip of a typed character and of a cursor key (ESC [ D in
//      one segment) echoed by InputLine, median and 99th percentile, beside
//      the raw loopback round trip taken between them;
//   3. the processor time the door uses and how often it wakes while the
//      caller sits at the prompt, and the same for 128 doors at once over a
//      minute at least, beside 128 processes that only wake once a second;
//   4. the door's peak resident memory;
//   5. the time from SIGHUP to the door's end (exit code 99);
//   6. the board's TIMEOUT screen, a 4 MB ANSI screen, shown to an unpaced
//      caller when the call times out (a fast clock brings the timeout in
//      0.9 s): the door's processor time per byte and the bytes a second the
//      caller gets, beside cat(1) of the same file to a socket;
//   7. the processor time per typed key of 1 and of 64 callers typing at
//      once into the entry box, beside a raw echo process per caller.
// Usage: remote_bench [SECONDS_AT_PROMPT (30)]; figures go to the standard output.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string kPromptEnd = "\x1b[0;31m:\x1b[0m\x1b[0;37m";  // the colon, then grey
constexpr int kStartRuns = 40;
constexpr int kEchoes = 200;
constexpr int kIdleDoors = 128;
// The many doors are watched for a whole minute at least: one with a time
// limit wakes at each minute of the clock, to count the call's minutes.
constexpr int kManySecondsAtLeast = 61;
constexpr int kScreenRuns = 3;
constexpr int kTypedKeys = 400;  // by each caller
constexpr int kTypingCallers[] = {1, 16, 64};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A connected TCP pair on the loopback: the caller's end and the board's.
std::pair<int, int> TcpPair() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 1);
  socklen_t size = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
  const int caller = socket(AF_INET, SOCK_STREAM, 0);
  connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int board = accept(listener, nullptr, nullptr);
  close(listener);
  NoDelay(caller);
  NoDelay(board);
  return {caller, board};
}

struct Door {
  pid_t pid = -1;
  int caller = -1;
  std::string seen;  // everything the caller received

  // Reads until text has arrived after from; false on a timeout or hang-up.
  bool WaitFor(const std::string& text, size_t from = 0, int timeoutMs = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (seen.find(text, from) == std::string::npos) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0) return false;
      pollfd p{caller, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return false;
      char buffer[65536];
      const ssize_t n = recv(caller, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  void Send(const std::string& bytes) const { send(caller, bytes.data(), bytes.size(), 0); }
  // Takes in what has come so far.
  void Drain() {
    char buffer[65536];
    for (ssize_t n; (n = recv(caller, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      seen.append(buffer, static_cast<size_t>(n));
    }
  }
};

// Starts the door on a fresh connection, as board serve does; clock is its
// DOORPC_CLOCK, if any.
Door StartDoor(const fs::path& boardDir, const fs::path& wallDir, const char* clock = nullptr) {
  auto [caller, board] = TcpPair();
  Door door;
  door.caller = caller;
  door.pid = fork();
  if (door.pid == 0) {
    dup2(board, 3);
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    for (int fd = 4; fd < 256; ++fd) close(fd);
    chdir(wallDir.c_str());
    std::string dos = "C:" + boardDir.string();
    std::replace(dos.begin(), dos.end(), '/', '\\');
    setenv("PCEXPRESS", dos.c_str(), 1);
    setenv("DOORPC_COM1", "fd:3,telnet", 1);
    setenv("DOORPC_CONSOLE", "none", 1);
    if (clock != nullptr) setenv("DOORPC_CLOCK", clock, 1);
    const std::string door = (bench::BuildDir() / "scrawler").string();
    execl(door.c_str(), door.c_str(), "-N:1", nullptr);
    _exit(127);
  }
  close(board);
  return door;
}

// Ends the door; its exit code and peak resident memory in KiB.
std::pair<int, long> Reap(Door& door) {
  int status = 0;
  rusage usage{};
  wait4(door.pid, &status, 0, &usage);
  close(door.caller);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// One byte there and back over a loopback TCP connection to an echo
// process, as the door is a process of its own (a thread of this one is
// woken differently, and sooner); taken between the door's echoes, so that
// both see the same load.
class RawEcho {
 public:
  RawEcho() {
    int far = -1;
    std::tie(near_, far) = TcpPair();
    pid_ = fork();
    if (pid_ == 0) {
      // Only its own end: another's, held here, would keep that one open.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != far) close(fd);
      }
      char c;
      while (recv(far, &c, 1, 0) == 1) send(far, &c, 1, 0);
      _exit(0);
    }
    close(far);
  }
  ~RawEcho() {
    close(near_);
    waitpid(pid_, nullptr, 0);
  }
  RawEcho(const RawEcho&) = delete;
  RawEcho& operator=(const RawEcho&) = delete;
  double RoundTripMs() const {
    const auto t0 = Clock::now();
    Send('x');
    Receive();
    return Ms(Clock::now() - t0);
  }
  void Send(char c) const { send(near_, &c, 1, 0); }
  void Receive() const {
    char c;
    recv(near_, &c, 1, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  int near_ = -1;
  pid_t pid_ = -1;
};

// A process that only sleeps in poll(2) for a second at a time.
pid_t StartWaiter() {
  const pid_t pid = fork();
  if (pid == 0) {
    for (;;) {
      timespec second{1, 0};
      ppoll(nullptr, 0, &second, nullptr);
    }
  }
  return pid;
}

constexpr size_t kScreenBytes = 4'000'000;

// An ANSI screen of about kScreenBytes: lines of coloured block characters,
// the same in every run, without a Ctrl-Z (the end of a text for DOS).
std::string AnsiScreen() {
  static constexpr uint8_t kGlyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 'A', ' '};
  uint32_t seed = 1;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  std::string screen;
  while (screen.size() < kScreenBytes) {
    for (int piece = 0; piece < 6; ++piece) {
      screen += "\x1b[" + std::to_string(next(2)) + ";" + std::to_string(30 + next(8)) + "m";
      for (int i = 0; i < 10; ++i) screen += static_cast<char>(kGlyphs[next(8)]);
    }
    screen += "\r\n";
  }
  return screen;
}

// The board's TIMEOUT screen becomes screen, whatever it was.
void PutTimeoutScreen(const fs::path& boardDir, const std::string& screen) {
  const fs::path display = boardDir / "DISPLAY";
  for (const auto& entry : fs::directory_iterator(display)) {
    if (entry.path().stem() == "TIMEOUT") fs::remove(entry.path());
  }
  std::ofstream(display / "TIMEOUT.ANS", std::ios::binary) << screen;
}

struct Throughput {
  double nsPerByte = 0;    // processor time of the sender
  double mbPerSecond = 0;  // as the caller receives it
  size_t bytes = 0;
};

// Reads the caller's end until the sender closes it: the bytes, and the
// megabytes a second after the first 64 KiB (what came before the screen,
// and the start of the stream, left out).
double ReadToEnd(int fd, size_t& bytes) {
  constexpr size_t kLeadIn = 65536;
  std::vector<char> buffer(1 << 20);
  Clock::time_point start{};
  size_t startBytes = 0;
  for (;;) {
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    bytes += static_cast<size_t>(n);
    if (startBytes == 0 && bytes >= kLeadIn) {
      start = Clock::now();
      startBytes = bytes;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return startBytes == 0 ? 0 : static_cast<double>(bytes - startBytes) / seconds / 1e6;
}

// The floor: cat of the screen's file to a socket.
Throughput CatToSocket(const fs::path& file) {
  auto [caller, board] = TcpPair();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(board, 1);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    execlp("cat", "cat", file.c_str(), nullptr);
    _exit(127);
  }
  close(board);
  Throughput t;
  t.mbPerSecond = ReadToEnd(caller, t.bytes);
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  close(caller);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  t.nsPerByte = cpu * 1e9 / static_cast<double>(t.bytes);
  return t;
}

// The door from its prompt to its end, which the timeout screen fills: its
// processor time over that stretch per byte the caller received.
Throughput ScreenThroughDoor(const fs::path& boardDir, const fs::path& wallDir) {
  Door door = StartDoor(boardDir, wallDir, "start=12:00:00,speed=200");
  Throughput t;
  if (!door.WaitFor(kPromptEnd)) return t;
  const double cpuBefore = bench::ProcessCpuSeconds(door.pid);
  t.mbPerSecond = ReadToEnd(door.caller, t.bytes);
  int status = 0;
  rusage usage{};
  wait4(door.pid, &status, 0, &usage);
  close(door.caller);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  t.nsPerByte = (cpu - cpuBefore) * 1e9 / static_cast<double>(t.bytes);
  return t;
}

struct TypedKeys {
  double doorUs = 0;  // the doors' processor time per key
  double rawUs = 0;   // the raw echo processes' per key
  bool allEchoed = true;
};

// callers doors in the entry box and as many raw echo processes, each typed
// the same keys in rounds: a key to every door and every raw echo, and the
// whole echo of each awaited, then a pause, so that each goes back to sleep
// between keys as it does between a caller's keystrokes. A letter and a
// rub-out (DEL, as terminals send Backspace) by turns keep the field from
// filling.
TypedKeys TypeKeys(const fs::path& boardDir, const fs::path& wallDir,
                   const std::function<void()>& freshDrop, int callers) {
  TypedKeys t;
  std::vector<Door> doors;
  for (int i = 0; i < callers; ++i) {
    freshDrop();
    doors.push_back(StartDoor(boardDir, wallDir));
    Door& d = doors.back();
    t.allEchoed = d.WaitFor(kPromptEnd) && t.allEchoed;
    const size_t mark = d.seen.size();
    d.Send("y");
    t.allEchoed = d.WaitFor(">", mark) && t.allEchoed;
  }
  std::vector<std::unique_ptr<RawEcho>> raws;
  for (int i = 0; i < callers; ++i) raws.push_back(std::make_unique<RawEcho>());
  // The field drawn and every process settled.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (Door& d : doors) d.Drain();
  auto cpu = [&](bool door) {
    double sum = 0;
    for (int i = 0; i < callers; ++i) {
      sum += bench::ProcessCpuSeconds(door ? doors[i].pid : raws[i]->Pid());
    }
    return sum;
  };
  const double doorBefore = cpu(true), rawBefore = cpu(false);
  for (int key = 0; key < kTypedKeys && t.allEchoed; ++key) {
    const bool letter = key % 2 == 0;
    for (const Door& d : doors) d.Send(letter ? "a" : "\x7f");
    for (Door& d : doors) {
      const size_t mark = d.seen.size();
      t.allEchoed = d.WaitFor(letter ? "a" : "\x1b[1D \x1b[1D", mark) && t.allEchoed;
    }
    for (const auto& r : raws) r->Send(letter ? 'a' : '\x7f');
    for (const auto& r : raws) r->Receive();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double keys = static_cast<double>(kTypedKeys) * callers;
  t.doorUs = (cpu(true) - doorBefore) * 1e6 / keys;
  t.rawUs = (cpu(false) - rawBefore) * 1e6 / keys;
  for (Door& d : doors) {
    kill(d.pid, SIGHUP);
    Reap(d);
  }
  return t;
}

void Report(const char* what, double value, const char* unit, const char* target) {
  std::printf("%-52s %10.4f %-4s (target %s)\n", what, value, unit, target);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  signal(SIGPIPE, SIG_IGN);
  char tmpl[] = "/tmp/rbXXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path boardDir = dir / "BBS";
  fs::create_directories(boardDir);
  const std::string board = (bench::BuildDir() / "board").string();
  if (bench::RunQuietly({board, "init", boardDir.string()}) != 0 ||
      bench::RunQuietly({board, "drop", boardDir.string(), "--node", "1", "--remote", "--user",
                         "Bench Caller", "--time-left", "60"}) != 0) {
    std::fprintf(stderr, "remote_bench: board init or drop failed\n");
    return 1;
  }
  const fs::path dropFile = boardDir / "PCEDOOR.DA1";
  const std::string drop = [&] {
    std::ifstream in(dropFile, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  auto freshDrop = [&] { std::ofstream(dropFile, std::ios::binary) << drop; };

  // 1. Connection to the whole prompt.
  std::vector<double> starts;
  for (int i = 0; i < kStartRuns; ++i) {
    freshDrop();
    const auto t0 = Clock::now();
    Door door = StartDoor(boardDir, dir);
    if (!door.WaitFor(kPromptEnd)) {
      std::fprintf(stderr, "remote_bench: the prompt never came\n");
      return 1;
    }
    starts.push_back(Ms(Clock::now() - t0));
    door.Send("n");
    Reap(door);
  }

  // 3. Processor time at the prompt, then 2. the echo round trips, 4. memory.
  freshDrop();
  Door door = StartDoor(boardDir, dir);
  door.WaitFor(kPromptEnd);
  const double cpuBefore = bench::ProcessCpuSeconds(door.pid);
  const long wakeUpsBefore = bench::ProcessWakeUps(door.pid);
  const auto idleStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double idleSeconds = std::chrono::duration<double>(Clock::now() - idleStart).count();
  const double cpuPercent = 100.0 * (bench::ProcessCpuSeconds(door.pid) - cpuBefore) / idleSeconds;
  const double wakeUps =
      static_cast<double>(bench::ProcessWakeUps(door.pid) - wakeUpsBefore) / idleSeconds;

  size_t mark = door.seen.size();
  door.Send("y");
  door.WaitFor(">", mark);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> raw;
  const RawEcho rawEcho;
  // Sends bytes and times their echo as the caller sees it: the whole echo
  // arrived, and nothing but it (what came late of the echo before, or more
  // than was looked for, would time something else).
  int partial = 0;
  auto echo = [&](const std::string& bytes, const std::string& back, std::vector<double>& times) {
    mark = door.seen.size();
    const auto t0 = Clock::now();
    door.Send(bytes);
    if (!door.WaitFor(back, mark)) return false;
    const double ms = Ms(Clock::now() - t0);
    if (door.seen.compare(mark, std::string::npos, back) != 0) {
      ++partial;
      return true;
    }
    times.push_back(ms);
    return true;
  };
  // A timed echo, the door's or the raw one's, comes after as long a rest of
  // its process as the other's: the time a sleeping process takes to wake
  // grows with its sleep, and a shorter rest would time less than a caller
  // sees. So each turn is alike for both: a timed round trip and an untimed
  // one (for the door, the key that undoes the timed one), a pause after each.
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  auto turn = [&](const std::string& key, const std::string& back, const std::string& undo,
                  const std::string& undone, std::vector<double>& times) {
    raw.push_back(rawEcho.RoundTripMs());
    pause();
    (void)rawEcho.RoundTripMs();
    pause();
    if (!echo(key, back, times)) return false;
    pause();
    mark = door.seen.size();
    door.Send(undo);
    const bool whole = door.WaitFor(undone, mark);
    pause();
    return whole;
  };
  std::vector<double> echoes;
  for (int i = 0; i < kEchoes; ++i) {
    const std::string letter(1, static_cast<char>('a' + i % 26));
    if (!turn(letter, letter, "\b", "\x1b[1D \x1b[1D", echoes)) break;  // the whole rub-out
  }
  // Left goes back over the letter, Right types it again.
  std::vector<double> cursorEchoes, unused;
  echo("q", "q", unused);
  for (int i = 0; i < kEchoes; ++i) {
    if (!turn("\x1b[D", "\x1b[1D", "\x1b[C", "q", cursorEchoes)) break;
  }
  door.Send("\r\0");
  const auto [code, rssKb] = Reap(door);

  // 7. Typed keys: processor time per key beside a raw echo process.
  std::vector<std::pair<int, TypedKeys>> typed;
  for (int callers : kTypingCallers) {
    typed.emplace_back(callers, TypeKeys(boardDir, dir, freshDrop, callers));
  }

  // 5. A hang-up signal at the prompt.
  freshDrop();
  Door hung = StartDoor(boardDir, dir);
  hung.WaitFor(kPromptEnd);
  const auto signalled = Clock::now();
  kill(hung.pid, SIGHUP);
  const auto [hungCode, hungRss] = Reap(hung);
  const double hangUpMs = Ms(Clock::now() - signalled);

  // 3. Many doors at the prompt at once.
  // One after the other, as each takes the node's drop file in.
  std::vector<Door> doors;
  bool allAtPrompt = true;
  for (int i = 0; i < kIdleDoors; ++i) {
    freshDrop();
    doors.push_back(StartDoor(boardDir, dir));
    allAtPrompt = doors.back().WaitFor(kPromptEnd) && allAtPrompt;
  }
  // Beside them, in the same window, as many processes that do nothing but
  // wake once a second: what a wake-up costs on this machine.
  std::vector<pid_t> waiters;
  for (int i = 0; i < kIdleDoors; ++i) waiters.push_back(StartWaiter());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto totalCpu = [](const auto& pids) {
    double sum = 0;
    for (pid_t pid : pids) sum += bench::ProcessCpuSeconds(pid);
    return sum;
  };
  std::vector<pid_t> doorPids;
  for (const Door& d : doors) doorPids.push_back(d.pid);
  auto totalWakeUps = [&] {
    long sum = 0;
    for (pid_t pid : doorPids) sum += bench::ProcessWakeUps(pid);
    return sum;
  };
  const double manyBefore = totalCpu(doorPids);
  const long manyWakeUpsBefore = totalWakeUps();
  const double waitersBefore = totalCpu(waiters);
  const auto manyStart = Clock::now();
  const int manyWindow = std::max(kManySecondsAtLeast, seconds / 3);
  std::this_thread::sleep_for(std::chrono::seconds(manyWindow));
  const double manySeconds = std::chrono::duration<double>(Clock::now() - manyStart).count();
  const double manyPercent = 100.0 * (totalCpu(doorPids) - manyBefore) / manySeconds;
  const double waitersPercent = 100.0 * (totalCpu(waiters) - waitersBefore) / manySeconds;
  const double manyWakeUps =
      static_cast<double>(totalWakeUps() - manyWakeUpsBefore) / kIdleDoors / manySeconds;
  for (Door& d : doors) {
    kill(d.pid, SIGHUP);
    Reap(d);
  }
  for (pid_t pid : waiters) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  // 6. The timeout screen to an unpaced caller, beside cat of the same file.
  const std::string screen = AnsiScreen();
  PutTimeoutScreen(boardDir, screen);
  std::vector<Throughput> doorRuns, catRuns;
  for (int run = 0; run < kScreenRuns; ++run) {
    freshDrop();
    doorRuns.push_back(ScreenThroughDoor(boardDir, dir));
    catRuns.push_back(CatToSocket(boardDir / "DISPLAY" / "TIMEOUT.ANS"));
  }
  auto median = [](const std::vector<Throughput>& runs, double Throughput::*field) {
    std::vector<double> v;
    for (const Throughput& t : runs) v.push_back(t.*field);
    return bench::Median(v);
  };
  const double doorNs = median(doorRuns, &Throughput::nsPerByte);
  const double catNs = median(catRuns, &Throughput::nsPerByte);

  std::printf(
      "caller over TCP (fd:3,telnet), %d calls; %zu + %zu echoes; %d s at the prompt, %d s for "
      "the many doors\n",
      kStartRuns, echoes.size(), cursorEchoes.size(), seconds, manyWindow);
  std::printf(
      "figures before this machine: prompt 9 ms, echo 0.144-0.170 ms, 0.19-0.29 %% of a "
      "core and 49.7 wake-ups a second at the prompt, 128 doors 21 %% of a core\n");
  Report("connection to whole prompt, median", Percentile(starts, 0.5), "ms", "< 5 ms");
  Report("raw loopback round trip, median", Percentile(raw, 0.5), "ms", "-");
  Report("raw loopback round trip, 99th percentile", Percentile(raw, 0.99), "ms", "-");
  Report("echo of a key through InputLine, median", Percentile(echoes, 0.5), "ms",
         "within 1.5x raw");
  Report("echo of a key through InputLine, 99th percentile", Percentile(echoes, 0.99), "ms",
         "within 1.5x raw");
  Report("echo of a cursor key (ESC [ D), median", Percentile(cursorEchoes, 0.5), "ms",
         "within 1.5x raw");
  Report("echo of a cursor key (ESC [ D), 99th percentile", Percentile(cursorEchoes, 0.99), "ms",
         "within 1.5x raw");
  Report("key echo median / raw median", Percentile(echoes, 0.5) / Percentile(raw, 0.5), "x",
         "<= 1.5");
  Report("cursor echo median / raw median", Percentile(cursorEchoes, 0.5) / Percentile(raw, 0.5),
         "x", "<= 1.5");
  Report("key echo p99 / raw p99", Percentile(echoes, 0.99) / Percentile(raw, 0.99), "x", "<= 1.5");
  Report("cursor echo p99 / raw p99", Percentile(cursorEchoes, 0.99) / Percentile(raw, 0.99), "x",
         "<= 1.5");
  for (const auto& [callers, t] : typed) {
    const std::string at = std::to_string(callers) + (callers == 1 ? " caller" : " callers");
    Report(("typed key, door's processor time, " + at).c_str(), t.doorUs, "us", "-");
    Report(("typed key, raw echo process's, " + at).c_str(), t.rawUs, "us", "-");
    Report(("typed key, door / raw echo, " + at).c_str(), t.doorUs / t.rawUs, "x",
           callers == 64 ? "<= 1.3" : "-");
  }
  Report("processor time at the prompt", cpuPercent, "%", "< 0.02 % of one core");
  Report("wake-ups at the prompt", wakeUps, "/s", "<= 2");
  Report("128 doors at the prompt, processor time in all", manyPercent, "%", "< 1 % of one core");
  Report("128 doors at the prompt, wake-ups of each", manyWakeUps, "/s", "-");
  Report("128 processes waking once a second, in all", waitersPercent, "%", "-");
  Report("peak resident memory", static_cast<double>(rssKb) / 1024.0, "MiB", "< 8 MiB");
  Report("SIGHUP to the door's end", hangUpMs, "ms", "< 1000 ms");
  std::printf("a %zu-byte ANSI screen to an unpaced caller (TIMEOUT), median of %d runs:\n",
              screen.size(), kScreenRuns);
  Report("screen through the door, processor time per byte", doorNs, "ns", "<= 35 ns");
  Report("cat of the file to a socket, processor time per byte", catNs, "ns", "-");
  Report("screen through the door, received", median(doorRuns, &Throughput::mbPerSecond), "MB/s",
         "-");
  Report("cat of the file to a socket, received", median(catRuns, &Throughput::mbPerSecond), "MB/s",
         "-");
  Report("door / cat, processor time per byte", doorNs / catNs, "x", "-");
  std::printf("echoes with more than the echo, left out: %d\n", partial);
  std::printf("exit codes: entry %d (0 expected), hang-up %d (99 expected)%s\n", code, hungCode,
              allAtPrompt ? "" : "; not every one of the many doors reached its prompt");
  for (const auto& [callers, t] : typed) {
    if (!t.allEchoed) std::printf("typing callers %d: not every echo came\n", callers);
  }
  (void)hungRss;
  fs::remove_all(dir);
  return 0;
}
