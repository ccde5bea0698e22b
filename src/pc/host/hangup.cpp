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

bool WaitReadableUnlessHungUp(int fd, int timeoutMs) {
  // The signals are held until ppoll lets them in, so that one arriving
  // after the test below still ends the wait.
  sigset_t held, old;
  sigemptyset(&held);
  sigaddset(&held, SIGHUP);
  sigaddset(&held, SIGTERM);
  sigprocmask(SIG_BLOCK, &held, &old);
  pollfd p{fd, POLLIN, 0};
  int ready = 0;
  if (!HangUpSignalled()) {
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    ready = ::ppoll(&p, 1, timeoutMs < 0 ? nullptr : &limit, &old);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ready > 0 && (p.revents & POLLIN);
}

void ClearHangUpSignal() {
  hangUp = 0;
}

}  // namespace pc
