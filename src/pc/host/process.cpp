#include "pc/host/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "pc/host/hangup.h"
#include "pc/trace_events.h"

namespace pc {

namespace {

// Descriptors are moved above the standard ones before they are placed, so
// that placing one never overwrites another still to be placed.
constexpr int kFirstSpare = 10;

// The pointers lead into the strings of texts, which must outlive the result unchanged; the null
// ends the list for exec.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

// Ignores a signal for the lifetime of the object, in the whole process, and then puts back the
// action found before.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int number) : number_(number) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(number_, &ignore, &saved_);
  }
  ~IgnoredSignal() { sigaction(number_, &saved_, nullptr); }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int number_;
  struct sigaction saved_ {};
};

// A program that a hang-up does not end has this long before it is killed:
// enough for a shell to end its jobs; without the kill, a program that
// ignores SIGHUP would hold the door, and the node, after the caller is gone.
constexpr int kHangUpGraceMs = 500;
// Without a descriptor for the child, its end is looked for this often.
constexpr timespec kExitLook{0, 10'000'000};

// A descriptor that becomes readable when the child ends; -1 where the
// kernel has none.
int ChildEndFd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool Ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Waits for the child's end until a hang-up signal; true when it ended.
bool WaitUnlessHungUp(pid_t pid, int endFd) {
  pollfd p{endFd, POLLIN, 0};
  while (!Ended(pid)) {
    if (HangUpSignalled()) return false;
    PollUnlessHungUp(&p, endFd >= 0 ? 1 : 0, endFd >= 0 ? nullptr : &kExitLook);
  }
  return true;
}

// The caller has gone and the door must end: the program and everything it
// started are hung up on as a terminal would, then killed if they stay.
// The group is signalled while its leader is not yet reaped, so that its
// number cannot have passed to another.
void EndGroup(pid_t pid, int endFd) {
  ::killpg(pid, SIGHUP);
  ::killpg(pid, SIGCONT);
  const int64_t until = MonotonicMs() + kHangUpGraceMs;
  for (int64_t now = MonotonicMs(); now < until && !Ended(pid); now = MonotonicMs()) {
    pollfd p{endFd, POLLIN, 0};
    ::poll(&p, endFd >= 0 ? 1 : 0, endFd >= 0 ? static_cast<int>(until - now) : 10);
  }
  ::killpg(pid, SIGKILL);
}

// The program's group takes the terminal, and gives it back when it ends;
// the door, a background group meanwhile, must not be stopped for that.
void TakeTerminalBack(int terminal) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  ::tcsetpgrp(terminal, ::getpgrp());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

HostExit RunHostProcess(const HostProcess& process) {
  HostExit result;
  if (process.argv.empty()) {
    result.startError = ENOENT;
    return result;
  }
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int spare[3];
  for (int i = 0; i < 3; ++i) {
    const int from = process.standard[i] >= 0 ? process.standard[i] : null;
    spare[i] = from >= 0 ? ::fcntl(from, F_DUPFD_CLOEXEC, kFirstSpare) : -1;
  }

  // A group of its own, so that a hang-up reaches all it starts and the door
  // alone; in the foreground of the door's terminal when it is given it. A
  // terminal that is not the door's (an attached console's) becomes the
  // program's own: it leads a session there, with job control and Ctrl-C.
  const int terminal = process.standard[0];
  const bool foreground =
      terminal >= 0 && ::isatty(terminal) && ::tcgetpgrp(terminal) == ::getpgrp();
  char terminalName[256] = "";
  const bool session = terminal >= 0 && !foreground && ::isatty(terminal) &&
                       ::tcgetpgrp(terminal) < 0 &&
                       ::ttyname_r(terminal, terminalName, sizeof terminalName) == 0;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 3; ++i) {
    if (spare[i] >= 0) posix_spawn_file_actions_adddup2(&actions, spare[i], i);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Opened by the session's leader, the terminal becomes its controlling one.
  if (session) posix_spawn_file_actions_addopen(&actions, 0, terminalName, O_RDWR, 0);
  if (foreground) posix_spawn_file_actions_addtcsetpgrp_np(&actions, 0);
  if (!process.directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, process.directory.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                            (session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP));

  // As system(3) does: the terminal's interrupt keys are for the program.
  IgnoredSignal interrupt(SIGINT), quit(SIGQUIT);
  const std::vector<char*> argv = Pointers(process.argv);
  const std::vector<char*> envp = Pointers(process.environment);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  for (int fd : spare) {
    if (fd >= 0) ::close(fd);
  }
  if (null >= 0) ::close(null);
  if (error != 0) {
    trace::Emit<trace::Ev::HostNotStarted>(argv[0], error);
    result.startError = error;
    return result;
  }
  trace::Emit<trace::Ev::HostStarted>(pid, argv[0]);
  const int endFd = ChildEndFd(pid);
  if (!WaitUnlessHungUp(pid, endFd)) EndGroup(pid, endFd);
  if (endFd >= 0) ::close(endFd);
  int status = 0;
  pid_t reaped = -1;
  while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  const int waitError = reaped < 0 ? errno : 0;
  if (foreground) TakeTerminalBack(terminal);
  if (waitError != 0) {
    result.startError = waitError;
    return result;
  }
  if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.status = WTERMSIG(status);
  } else {
    result.status = WEXITSTATUS(status);
  }
  trace::Emit<trace::Ev::HostEnded>(pid, result.signalled ? "by signal" : "with code",
                                    result.status);
  return result;
}

}  // namespace pc
