// A board that runs native doors says that the caller has gone with SIGHUP,
// then SIGTERM. Both are a lost carrier: the handler only notes the signal,
// and every line backend drops its connection at its next pump, so that the
// door ends on its normal path.
#pragma once
#include <poll.h>
#include <time.h>

#include <cstddef>

namespace pc {

// Installs the handlers for SIGHUP and SIGTERM (before the terminal console
// starts, so that ncurses leaves them alone) and ignores SIGPIPE, so that a
// write to a closed pipe is a lost connection rather than the end.
void InstallHangUpSignals();
bool HangUpSignalled();
// The signal taken (SIGHUP or SIGTERM), or 0.
int HangUpSignal();
// Waits up to timeoutMs (-1: without limit) for fd to become readable, or
// until a hang-up signal, however close to the call it arrives; true when
// fd is readable.
bool WaitReadableUnlessHungUp(int fd, int timeoutMs);
// ppoll(2) that a hang-up signal ends, however close to the call it arrives
// (timeout null: without limit); 0 at once when one was taken before.
int PollUnlessHungUp(pollfd* fds, size_t count, const timespec* timeout);
// Forgets a signal taken (tests).
void ClearHangUpSignal();

}  // namespace pc
