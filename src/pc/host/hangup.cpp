#include "pc/host/hangup.h"

#include <csignal>

namespace pc {

namespace {
volatile std::sig_atomic_t hangUp = 0;

void OnHangUp(int) {
  hangUp = 1;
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

void ClearHangUpSignal() {
  hangUp = 0;
}

}  // namespace pc
