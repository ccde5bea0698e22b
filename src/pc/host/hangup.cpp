#include "pc/host/hangup.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <limits>

namespace pc {

namespace {
volatile std::sig_atomic_t hangUp = 0;
// The timeout of the poll about to start, while one is: a signal that comes
// before the call enters the kernel makes it a poll that returns at once.
timespec* volatile pollTimeout = nullptr;

void OnHangUp(int signal) {
  hangUp = signal;
  if (timespec* timeout = pollTimeout) *timeout = timespec{0, 0};
}
}  // namespace

void InstallHangUpSignals() {
  struct sigaction action {};
  action.sa_handler = OnHangUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the idle call's poll returns at once
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool HangUpSignalled() {
  return hangUp != 0;
}

int HangUpSignal() {
  return hangUp;
}

int PollUnlessHungUp(pollfd* fds, size_t count, const timespec* timeout) {
  // A signal after the test below either ends the call in the kernel or,
  // before it gets there, empties its timeout: no masks to change around
  // each wait. The call is made directly, as the library's wrapper would
  // hand the kernel a copy of the timeout taken before the handler ran.
  timespec limit = timeout ? *timeout : timespec{std::numeric_limits<time_t>::max(), 0};
  pollTimeout = &limit;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  long ready = 0;
  if (!HangUpSignalled()) ready = ::syscall(SYS_ppoll, fds, count, &limit, nullptr, _NSIG / 8);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pollTimeout = nullptr;
  return static_cast<int>(ready);
}

bool WaitReadableUnlessHungUp(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  const timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  const int ready = PollUnlessHungUp(&p, 1, timeoutMs < 0 ? nullptr : &limit);
  return ready > 0 && (p.revents & POLLIN);
}

void ClearHangUpSignal() {
  hangUp = 0;
}

}  // namespace pc
