#include "pc/host/hangup.h"

#include <poll.h>
#include <signal.h>

#include <csignal>

namespace pc {

namespace {
volatile std::sig_atomic_t hangUp = 0;

void OnHangUp(int signal) {
  hangUp = signal;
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
  // The signals are held until ppoll lets them in, so that one arriving
  // after the test below still ends the wait.
  sigset_t held, old;
  sigemptyset(&held);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGTERM);
  sigprocmask(SIG_BLOCK, &held, &old);
  int ready = 0;
  if (!HangUpSignalled()) ready = ::ppoll(fds, count, timeout, &old);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ready;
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
