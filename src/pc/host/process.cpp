/*
 * Spawns a program, waits for its end and reports how it ended. The descriptors, directory and
 * signal state are prepared as spawn actions and attributes, which take effect in the child alone;
 * only the ignoring of the interrupt keys changes this process, and only until RunHostProcess
 * returns.
 */
#include "pc/host/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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
    // With standard = {1, 0, 2}, placing 1 on 0 directly would lose the old 0 before it could go
    // to 1. The copies close on exec; their dup2 targets do not.
    spare[i] = from >= 0 ? ::fcntl(from, F_DUPFD_CLOEXEC, kFirstSpare) : -1;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 3; ++i) {
    if (spare[i] >= 0) posix_spawn_file_actions_adddup2(&actions, spare[i], i);
  }
  // Actions run in the order added, so this must follow the dup2 calls: it closes the spare copies
  // they read from.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!process.directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, process.directory.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // An ignored signal stays ignored across exec, so without this the program would inherit the
  // SIGINT and SIGQUIT ignored below.
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // As system(3) does: the terminal's interrupt keys are for the program.
  IgnoredSignal interrupt(SIGINT), quit(SIGQUIT);
  const std::vector<char*> argv = Pointers(process.argv);
  const std::vector<char*> envp = Pointers(process.environment);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Closed before the wait: a copy kept here of a pipe's write end would hold back the reader's
  // end of file.
  for (int fd : spare) {
    if (fd >= 0) ::close(fd);
  }
  if (null >= 0) ::close(null);
  if (error != 0) {
    result.startError = error;
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal handled here only interrupts the wait, which is then resumed.
    if (errno != EINTR) {
      result.startError = errno;
      return result;
    }
  }
  if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.status = WTERMSIG(status);
  } else {
    result.status = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace pc
