// The wall's start-up and idle costs, run as a sysop runs it:
//   1. start to the prompt, headless (DOORPC_KEYS answers "n" at once, so
//      the run ends right after the prompt is on the screen): the median of
//      many runs of build/scrawler, and the same flow in-process;
//   2. start to the prompt in a terminal (a pseudo-terminal rendered by
//      libvterm, until a row starts with the prompt);
//   3. the processor time the waiting wall uses over a stretch at the prompt,
//      in the terminal and headless.
// Usage: wall_bench [SCRAWLER [SECONDS]]; figures go to the standard output.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/ansi.h"
#include "door/output.h"
#include "door/startup.h"
#include "pc/config.h"
#include "pc/machine.h"
#include "rtl/system.h"
#include "support.h"
#include "wall/wall.h"

namespace {

using bench::Clock;
using bench::Median;

namespace fs = std::filesystem;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Before the idle pulse went: 0.19-0.29 % of a core, 49.7 wake-ups a second.
void ReportIdle(const char* console, int seconds, double cpu, long wakeUps) {
  std::printf(
      "waiting %d s at the prompt, %s: %.6f s of CPU = %.5f %% of one core (target < 0.02 %%), "
      "%.2f wake-ups a second (target <= 2)\n",
      seconds, console, cpu, 100.0 * cpu / seconds, static_cast<double>(wakeUps) / seconds);
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// When the prompt went to the local screen.
Clock::time_point promptShown;
void EchoAndWatch(const rtl::PString& text) {
  console::AnsiWrite(text);
  if (text.View().find("Hook up a oneliner?") != std::string_view::npos) promptShown = Clock::now();
}

void StartToPromptHeadless(const std::string& scrawler) {
  constexpr int kRuns = 40;
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    const pid_t pid = Spawn(scrawler, {"DOORPC_CONSOLE=none", "DOORPC_KEYS=n"});
    if (Wait(pid) != 0) {
      std::printf("headless run failed\n");
      return;
    }
    times.push_back(Ms(Clock::now() - start));
  }
  std::printf("start to prompt, headless process (median of %d): %.2f ms\n", kRuns, Median(times));

  // In-process, by phase: the machine's boot, the subsystems' start-up
  // routines, and the wall's flow up to the moment the prompt is handed to
  // the local screen.
  constexpr int kInProcess = 50;
  std::vector<double> boot, startUp, flow;
  for (int i = 0; i < kInProcess; ++i) {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.clock.virtualTime = false;
    config.keyScript = "n";
    const auto start = Clock::now();
    pc::Boot(config);
    const auto booted = Clock::now();
    door::StartSubsystems();
    const auto started = Clock::now();
    promptShown = Clock::time_point();
    door::Pipeline().echoTarget = EchoAndWatch;
    wall::StartWall();
    rtl::RunProgram(wall::RunWall);
    pc::PowerOff();
    boot.push_back(Ms(booted - start));
    startUp.push_back(Ms(started - booted));
    flow.push_back(Ms(promptShown - started));
  }
  std::printf(
      "in-process (median of %d): boot %.3f ms, start-up routines %.3f ms, "
      "wall flow to the prompt %.3f ms\n",
      kInProcess, Median(boot), Median(startUp), Median(flow));
}

// The terminal the wall runs in: a pseudo-terminal read into libvterm.
struct Screen {
  VTerm* vt = vterm_new(25, 80);
  VTermScreen* screen = nullptr;
  Screen() {
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  ~Screen() { vterm_free(vt); }
  void Feed(const char* bytes, size_t count) { vterm_input_write(vt, bytes, count); }
  std::string Row(int row) {
    std::string text;
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{row - 1, c}, &cell);
      text += cell.chars[0] > 0 && cell.chars[0] < 128 ? static_cast<char>(cell.chars[0]) : ' ';
    }
    return text;
  }
  // The prompt's row depends on the status bar above the wall.
  bool RowStartsWith(const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (Row(row).rfind(text, 0) == 0) return true;
    }
    return false;
  }
};

// Reads what the terminal got for up to timeoutMs; false when nothing came.
bool Pump(int master, Screen& screen, int timeoutMs) {
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[8192];
  const ssize_t n = read(master, buffer, sizeof buffer);
  if (n <= 0) return false;
  screen.Feed(buffer, static_cast<size_t>(n));
  return true;
}

void InTerminal(const std::string& scrawler, int seconds) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(scrawler.c_str(), scrawler.c_str(), nullptr);
    _exit(127);
  }
  Screen screen;
  const std::string prompt = "Hook up a oneliner? (y/N):";
  while (!screen.RowStartsWith(prompt)) {
    if (Ms(Clock::now() - start) > 10000) {
      std::printf("the prompt never showed in the terminal\n");
      kill(pid, SIGTERM);
      Wait(pid);
      return;
    }
    Pump(master, screen, 100);
  }
  std::printf("start to prompt, terminal: %.2f ms\n", Ms(Clock::now() - start));

  const double before = bench::ProcessCpuSeconds(pid);
  const long wakeUps = bench::ProcessWakeUps(pid);
  const auto from = Clock::now();
  while (Ms(Clock::now() - from) < seconds * 1000.0) Pump(master, screen, 200);
  ReportIdle("terminal", seconds, bench::ProcessCpuSeconds(pid) - before,
             bench::ProcessWakeUps(pid) - wakeUps);
  if (write(master, "n", 1) != 1) std::printf("could not answer the prompt\n");
  while (Pump(master, screen, 500)) {
  }
  std::printf("exit code after \"n\": %d\n", Wait(pid));
  close(master);
}

void IdleHeadless(const std::string& scrawler, int seconds) {
  // No key script: the wall waits at its prompt for good.
  const pid_t pid = Spawn(scrawler, {"DOORPC_CONSOLE=none"});
  sleep(1);
  const double before = bench::ProcessCpuSeconds(pid);
  const long wakeUps = bench::ProcessWakeUps(pid);
  sleep(seconds);
  ReportIdle("headless", seconds, bench::ProcessCpuSeconds(pid) - before,
             bench::ProcessWakeUps(pid) - wakeUps);
  kill(pid, SIGTERM);
  Wait(pid);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scrawler =
      fs::absolute(argc > 1 ? argv[1] : (fs::path(argv[0]).parent_path() / "scrawler")).string();
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  // Every run in a scratch directory with a wall file of fifteen lines.
  const fs::path dir = fs::temp_directory_path() / ("wall-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  {
    std::ofstream wall("SCRAWLER.DAT", std::ios::binary);
    for (int i = 1; i <= 15; ++i) wall << "oneliner number " << i << "\r\n";
  }
  StartToPromptHeadless(scrawler);
  InTerminal(scrawler, seconds);
  IdleHeadless(scrawler, seconds);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
