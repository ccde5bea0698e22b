#include "wall/walllock.h"

#include "console/sharedtext.h"
#include "rtl/crt.h"
#include "rtl/doscall.h"
#include "serial/timers.h"

namespace wall {

namespace {
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kFileExists = 80;
// Another node holds the wall for a few milliseconds; a wait this long means
// it is stuck, and this node gives up with the sharing violation.
constexpr uint16_t kWaitSeconds = 15;
constexpr uint16_t kRetryMs = 10;

// I/O checking off and the pending result kept aside for a scope: the lock
// is also let go while a run-time error ends the program.
class QuietIo {
 public:
  QuietIo() : checking_(rtl::Files().ioChecking), pending_(rtl::IOResult()) {
    rtl::Files().ioChecking = false;
  }
  ~QuietIo() {
    rtl::IOResult();
    rtl::Files().inOutRes = pending_;
    rtl::Files().ioChecking = checking_;
  }
  QuietIo(const QuietIo&) = delete;
  QuietIo& operator=(const QuietIo&) = delete;

 private:
  bool checking_;
  uint16_t pending_;
};

uint16_t OpenExclusive(rtl::FileRec& f) {
  const uint8_t saved = console::DefaultOpenMode();
  console::SetShareMode(false, false);
  rtl::Reset(f, 1);
  console::DefaultOpenMode() = saved;
  return rtl::IOResult();
}

// Made only where no file has the name, so that it never takes over (or
// cuts short) a file it did not make; another node making it at the same
// moment is no failure.
uint16_t MakeLockFile() {
  uint16_t handle = 0;
  const uint16_t code = rtl::DosCreateNew(kLockFile, handle);
  if (code == kFileExists) return 0;
  if (code != 0) return code;
  return rtl::DosClose(handle);
}
}  // namespace

uint16_t RetryWhileShared(const std::function<uint16_t()>& step) {
  // By the clock: on a network share each attempt takes a while itself. One
  // tick more than the wait's, as the count may be a tick on when it starts.
  serial::EventTimer wait;
  serial::StartTimer(wait, serial::SecondsToTicks(kWaitSeconds) + 1);
  for (;;) {
    const uint16_t code = step();
    if (code != kSharingViolation || serial::TimerExpired(wait)) return code;
    rtl::crt::Delay(kRetryMs);
  }
}

uint16_t WallLock::Attempt() {
  const uint16_t opened = OpenExclusive(file_);
  if (opened != kFileNotFound) return opened;
  if (const uint16_t made = MakeLockFile()) return made;
  return OpenExclusive(file_);
}

uint16_t WallLock::Take() {
  return Claim(true);
}

uint16_t WallLock::TryTake() {
  return Claim(false);
}

uint16_t WallLock::Claim(bool wait) {
  QuietIo quiet;
  rtl::Assign(file_, kLockFile);
  uint16_t code = 0;
  if (wait) {
    // DOS waits for the holder's close, and hands the wall on in the order
    // the nodes came to wait for it: no node polls, none is passed over.
    rtl::DosSetSharingRetry(kWaitSeconds * 1000, 1);
    code = Attempt();
    rtl::DosSetSharingRetry(0, 0);
  } else {
    code = Attempt();
  }
  held_ = code == 0;
  return code;
}

WallLock::~WallLock() {
  if (!held_) return;
  QuietIo quiet;
  rtl::Close(file_);
}

}  // namespace wall
