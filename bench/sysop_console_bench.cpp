// The sysop's console of a node without a terminal (DOORPC_CONSOLE=
// socket:PATH), on a remote call as board serve hands one to the door:
//   1. processor time and wake-ups of a door at the prompt with a console
//      socket and nobody attached, beside the same door headless;
//   2. the time from a caller's key to the screen change reaching an
//      attached console (median), beside the caller's own echo;
//   3. the echo round trip of a caller's key with a console attached beside
//      none (median).
// Usage: sysop_console_bench [SECONDS_AT_PROMPT (10)]; figures go to the standard output.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/consoleaccess.h"
#include "pc/host/consolewire.h"
#include "support.h"

namespace {

using bench::Clock;
namespace fs = std::filesystem;
namespace wire = pc::wire;

constexpr int kEchoes = 300;
constexpr char kPromptEnd[] = "(y/N)";

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Door {
  pid_t pid = -1;
  int caller = -1;
  std::string seen;

  bool WaitFor(const std::string& text, size_t from = 0) {
    while (seen.find(text, from) == std::string::npos) {
      pollfd p{caller, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return false;
      char buffer[65536];
      const ssize_t n = recv(caller, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  void Send(const std::string& bytes) const { send(caller, bytes.data(), bytes.size(), 0); }
  void End() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(caller);
  }
};

Door StartDoor(const fs::path& boardDir, const std::string& console) {
  uint16_t port = 0;
  const int listener = bench::LoopbackListener(port);
  const int caller = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int board = accept(listener, nullptr, nullptr);
  close(listener);
  const int on = 1;
  setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(board, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Door door;
  door.caller = caller;
  door.pid = fork();
  if (door.pid == 0) {
    dup2(board, 3);
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    for (int fd = 4; fd < 256; ++fd) close(fd);
    chdir(boardDir.c_str());
    std::string dos = "C:" + boardDir.string();
    std::replace(dos.begin(), dos.end(), '/', '\\');
    setenv("PCEXPRESS", dos.c_str(), 1);
    setenv("DOORPC_COM1", "fd:3,raw", 1);
    setenv("DOORPC_CONSOLE", console.c_str(), 1);
    const std::string program = (bench::BuildDir() / "scrawler").string();
    execl(program.c_str(), program.c_str(), "-N:1", nullptr);
    _exit(127);
  }
  close(board);
  return door;
}

// A watching console that notes when each message of the screen arrives.
class Watcher {
 public:
  explicit Watcher(const std::string& path) {
    std::string error;
    fd_ = pc::ConnectToConsole(path, &error);
    std::string hello;
    wire::Append(hello, wire::Type::Hello, std::string(1, static_cast<char>(wire::Role::Watch)));
    pc::SendWithDescriptor(fd_, hello, -1);
    reader_ = std::thread([this] { Read(); });
  }
  ~Watcher() {
    shutdown(fd_, SHUT_RDWR);
    reader_.join();
    close(fd_);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  // Messages of the screen so far, and when the last came.
  long Count() const { return count_; }
  Clock::time_point Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  void Read() {
    wire::Reader reader;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fd_, buffer, sizeof buffer, 0)) > 0) {
      const auto now = Clock::now();
      reader.Feed(buffer, static_cast<size_t>(n));
      wire::Type type;
      std::string payload;
      while (reader.Next(type, payload)) {
        if (type != wire::Type::Cells && type != wire::Type::Screen) continue;
        {
          std::lock_guard lock(mutex_);
          last_ = now;
        }
        ++count_;
      }
    }
  }
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  Clock::time_point last_{};
  std::atomic<long> count_{0};
};

struct Idle {
  double cpuMs;
  long wakeUps;
};

// Both doors wait at the prompt over the same window, so that the moments
// a door wakes for (the minute of its time limit) fall in it for both.
std::pair<Idle, Idle> AtThePrompt(const fs::path& boardDir, const std::string& console,
                                  int seconds) {
  Door headless = StartDoor(boardDir, "none");
  Door served = StartDoor(boardDir, console);
  headless.WaitFor(kPromptEnd);
  served.WaitFor(kPromptEnd);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto sample = [](const Door& d) {
    return Idle{bench::ProcessCpuSeconds(d.pid) * 1000.0, bench::ProcessWakeUps(d.pid)};
  };
  const Idle h0 = sample(headless), s0 = sample(served);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const Idle h1 = sample(headless), s1 = sample(served);
  headless.End();
  served.End();
  return {{h1.cpuMs - h0.cpuMs, h1.wakeUps - h0.wakeUps},
          {s1.cpuMs - s0.cpuMs, s1.wakeUps - s0.wakeUps}};
}

// The caller opens the entry box and types into two doors in turn, one with
// a console attached and one without, so that both see the same load: each
// key's echo is timed, and the arrival of the change it made at the console.
void Echoes(Door& alone, Door& watched, Watcher& watcher, std::vector<double>& echoAlone,
            std::vector<double>& echoWatched, std::vector<double>& shown) {
  for (Door* door : {&alone, &watched}) {
    door->Send("y");
    door->WaitFor(">", door->seen.size() - 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int i = 0; i < kEchoes; ++i) {
    // Two letters in turn: a full field retypes its last, which changes it.
    const std::string key(1, i % 2 ? 'b' : 'a');
    for (Door* door : {&alone, &watched}) {
      const long before = watcher.Count();
      const size_t from = door->seen.size();
      const auto t0 = Clock::now();
      door->Send(key);
      door->WaitFor(key, from);
      (door == &alone ? echoAlone : echoWatched).push_back(Ms(Clock::now() - t0));
      if (door == &alone) continue;
      const auto deadline = Clock::now() + std::chrono::seconds(2);
      while (watcher.Count() == before && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      if (watcher.Count() != before) shown.push_back(Ms(watcher.Last() - t0));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  char name[] = "/tmp/conbenchXXXXXX";
  if (!mkdtemp(name)) return 1;
  const fs::path dir = name;
  const std::string board = (bench::BuildDir() / "board").string();
  bench::RunQuietly({board, "init", dir.string()});
  bench::RunQuietly({board, "drop", dir.string(), "--node", "1", "--remote", "--com", "1"});
  const std::string socketPath = (dir / "CONSOLE1").string();
  const std::string socket = "socket:" + socketPath;

  const auto [headless, served] = AtThePrompt(dir, socket, seconds);
  std::printf(
      "idle at the prompt for %d s: headless %.2f ms processor, %ld wake-ups; "
      "console socket, nobody attached %.2f ms, %ld wake-ups\n",
      seconds, headless.cpuMs, headless.wakeUps, served.cpuMs, served.wakeUps);

  std::vector<double> alone, watched, shown;
  {
    Door quiet = StartDoor(dir, "none");
    Door door = StartDoor(dir, socket);
    quiet.WaitFor(kPromptEnd);
    door.WaitFor(kPromptEnd);
    Watcher watcher(socketPath);
    Echoes(quiet, door, watcher, alone, watched, shown);
    quiet.End();
    door.End();
  }
  const double a = bench::Median(alone), w = bench::Median(watched);
  std::printf(
      "a caller's key echoed (median of %d): %.3f ms without a console, %.3f ms with one "
      "attached (%+.1f %%)\n",
      kEchoes, a, w, (w - a) / a * 100.0);
  if (!shown.empty()) {
    std::printf(
        "the change a key made reaching the attached console (median of %zu): %.3f ms "
        "after the key was sent\n",
        shown.size(), bench::Median(shown));
  }
  fs::remove_all(dir);
  return 0;
}
