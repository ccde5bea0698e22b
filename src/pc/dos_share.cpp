#include "pc/dos_share.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/dos_errors.h"
#include "pc/dos_filetable.h"
#include "pc/dos_hostfs.h"
#include "pc/host/hangup.h"

namespace pc {

namespace {

constexpr int kKinds = 15;  // 3 accesses x 5 sharing modes
// The first byte of the kinds' range: far past anything a 32-bit file
// pointer can reach, and well inside a 64-bit offset.
constexpr off_t kKindBase = off_t{1} << 60;
// The guard's byte, just below the kinds, and the queue's gate below it.
constexpr off_t kGuardByte = kKindBase - 1;
constexpr off_t kGateByte = kKindBase - 2;
// The queue's places, one byte each, further down (and still far past any
// file data). They are taken in order while the queue is not empty; an
// empty queue starts again at the first.
constexpr off_t kPlaceBase = off_t{1} << 58;
constexpr off_t kPlaces = off_t{1} << 40;
// The guard is held for a handful of calls; a holder that keeps it this long
// is stopped or stuck, and the open gives up with a sharing violation.
constexpr long kGuardWaitNs = 2'000'000'000;
constexpr long kGuardNapNs = 100'000;

uint8_t Access(uint8_t mode) {
  return mode & OpenMode::AccessMask;
}
uint8_t Sharing(uint8_t mode) {
  return mode & OpenMode::SharingMask;
}

// A compatibility-mode read of a read-only file counts as a deny-write read.
uint8_t Effective(uint8_t mode, bool readOnlyFile) {
  const uint8_t m = Access(mode) | Sharing(mode);
  if (readOnlyFile && Sharing(m) == OpenMode::SharingCompatibility && Access(m) == OpenMode::Read) {
    return OpenMode::Read | OpenMode::SharingDenyWrite;
  }
  return m;
}

bool Denies(uint8_t sharing, uint8_t access) {
  const bool reads = access != OpenMode::Write;
  const bool writes = access != OpenMode::Read;
  switch (sharing) {
    case OpenMode::SharingDenyAll:
      return true;
    case OpenMode::SharingDenyWrite:
      return writes;
    case OpenMode::SharingDenyRead:
      return reads;
    default:
      return false;
  }
}

// Sharing mode first: the kinds an open cannot live with then form at most
// a few runs of bytes, each tested with one call.
constexpr int kAccesses = 3;
int KindOf(uint8_t effectiveMode) {
  return (Sharing(effectiveMode) >> 4) * kAccesses + Access(effectiveMode);
}
uint8_t ModeOfKind(int kind) {
  return static_cast<uint8_t>(((kind / kAccesses) << 4) | (kind % kAccesses));
}

struct flock KindRange(int kind, short type, int count = 1) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kKindBase + kind;
  lock.l_len = count;
  return lock;
}

struct flock ByteRange(off_t start, off_t count, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = count;
  return lock;
}

// Whether another description holds a lock on any byte of a range.
bool RangeTaken(int fd, off_t start, off_t count) {
  struct flock probe = ByteRange(start, count, F_WRLCK);
  if (hostfs::Lock(fd, F_OFD_GETLK, probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool Taken(int fd, int kind, int count = 1) {
  return RangeTaken(fd, kKindBase + kind, count);
}

// The same, asked by taking a write lock on the range through a description
// that holds none there, and letting it go. A replicated share answers a
// lock test from one replica, which lacks the locks of a host that reached
// only the other when it took them; a lock it takes on every replica. A
// share that cannot answer counts as holding the range.
bool KindsClaimed(int probeFd, int kind, int count) {
  struct flock probe = KindRange(kind, F_WRLCK, count);
  if (hostfs::Lock(probeFd, F_OFD_SETLK, probe) != 0) return true;
  probe.l_type = F_UNLCK;
  hostfs::Lock(probeFd, F_OFD_SETLK, probe);
  return false;
}

// The last place of the queue that another description holds, or -1. The
// places are taken from the first on, so the last lies low: the search
// doubles up past it, then halves, and the gate is held for few calls.
off_t LastPlace(int fd) {
  if (!RangeTaken(fd, kPlaceBase, kPlaces)) return -1;
  off_t high = 1;
  while (high < kPlaces && RangeTaken(fd, kPlaceBase + high, kPlaces - high)) high *= 2;
  off_t low = high / 2;  // the last is in [low, high)
  while (high - low > 1) {
    const off_t middle = low + (high - low) / 2;
    if (RangeTaken(fd, kPlaceBase + middle, high - middle)) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

void Nap(long ns) {
  struct timespec t {
    0, ns
  };
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void Ignore(int) {}

// The signal that ends a queued wait at its deadline: sent to this thread
// alone, by a timer of the wait's own, and caught without restarting the call.
int DeadlineSignal() {
  static const int number = [] {
    struct sigaction action {};
    action.sa_handler = Ignore;
    sigemptyset(&action.sa_mask);
    sigaction(SIGRTMIN, &action, nullptr);
    return SIGRTMIN;
  }();
  return number;
}

// A timer that signals this thread at a moment of the steady clock.
class DeadlineTimer {
 public:
  explicit DeadlineTimer(std::chrono::steady_clock::time_point at) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = DeadlineSignal();
    event._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    armed_ = true;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    ::timer_settime(timer_, TIMER_ABSTIME, &when, nullptr);
  }
  ~DeadlineTimer() {
    if (armed_) ::timer_delete(timer_);
  }
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;
  bool Armed() const { return armed_; }

 private:
  timer_t timer_{};
  bool armed_ = false;
};

}  // namespace

bool SharingAllows(uint8_t held, uint8_t wanted, bool readOnlyFile) {
  const uint8_t h = Effective(held, readOnlyFile);
  const uint8_t w = Effective(wanted, readOnlyFile);
  const bool heldCompat = Sharing(h) == OpenMode::SharingCompatibility;
  const bool wantedCompat = Sharing(w) == OpenMode::SharingCompatibility;
  if (heldCompat || wantedCompat) return heldCompat && wantedCompat;
  return !Denies(Sharing(h), Access(w)) && !Denies(Sharing(w), Access(h));
}

ShareGuard::ShareGuard(int fd) {
  // A description of its own, so that its lock meets those of fd's opens
  // (OFD locks of two descriptions exclude each other, in one process too).
  guardFd_ = hostfs::Reopen(fd, O_RDWR | O_CLOEXEC);
  if (guardFd_ < 0) {
    held_ = true;
    return;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kGuardByte;
  lock.l_len = 1;
  for (long waited = 0; waited <= kGuardWaitNs; waited += kGuardNapNs) {
    if (hostfs::Lock(guardFd_, F_OFD_SETLK, lock) == 0) {
      held_ = true;
      return;
    }
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return;
    Nap(kGuardNapNs);
  }
}

ShareGuard::~ShareGuard() {
  // The close drops the guard's lock.
  if (guardFd_ >= 0) hostfs::Close(guardFd_);
}

// Where the guard's description may look for the marks by lock: on a share
// (by the mount table), whose lock test may come from one replica. On a
// local disk the test is the kernel's own, and the open pays for no probe.
int ProbeOnShare(const ShareGuard& guard, int fd) {
  return hostfs::DescriptorMayFallSilent(fd) ? guard.ProbeDescriptor() : -1;
}

// The runs of kinds that an open with mode wanted cannot live with, each as
// its first kind and count.
template <class Visit>
bool AnyRunOfConflicts(uint8_t wanted, const Visit& taken) {
  for (int kind = 0; kind < kKinds;) {
    int end = kind;
    while (end < kKinds && !SharingAllows(ModeOfKind(end), wanted, false)) ++end;
    if (end > kind && taken(kind, end - kind)) return true;
    kind = end + 1;
  }
  return false;
}

uint16_t ShareEnter(const ShareGuard& guard, int fd, uint8_t mode, bool readOnlyFile) {
  const uint8_t wanted = Effective(mode, readOnlyFile);
  // Under the guard, the opens it cannot live with are looked for by lock
  // before it announces itself (its own mark would meet the probe).
  const int probe = ProbeOnShare(guard, fd);
  if (probe >= 0 && AnyRunOfConflicts(wanted, [probe](int kind, int count) {
        return KindsClaimed(probe, kind, count);
      })) {
    return DosError::SharingViolation;
  }
  struct flock mark = KindRange(KindOf(wanted), F_RDLCK);
  if (hostfs::Lock(fd, F_OFD_SETLK, mark) != 0) {
    // A write lock on the byte: an open that waited holds the file.
    return errno == EAGAIN || errno == EACCES ? DosError::SharingViolation : DosError::AccessDenied;
  }
  // And tested again once announced, for an open that has no guard.
  if (AnyRunOfConflicts(wanted, [fd](int kind, int count) { return Taken(fd, kind, count); })) {
    mark.l_type = F_UNLCK;
    hostfs::Lock(fd, F_OFD_SETLK, mark);
    return DosError::SharingViolation;
  }
  return DosError::None;
}

bool ShareExcludesAll(uint8_t mode, bool readOnlyFile) {
  const uint8_t wanted = Effective(mode, readOnlyFile);
  for (int kind = 0; kind < kKinds; ++kind) {
    if (SharingAllows(ModeOfKind(kind), wanted, false)) return false;
  }
  return true;
}

// A blocking lock, until the timer's deadline or a hang-up signal.
uint16_t LockWaiting(int fd, struct flock lock, std::chrono::steady_clock::time_point deadline) {
  while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
    if (errno != EINTR) return DosError::AccessDenied;
    if (HangUpSignalled() || std::chrono::steady_clock::now() >= deadline) {
      return DosError::SharingViolation;
    }
  }
  return DosError::None;
}

uint16_t ShareQueue(int fd, std::chrono::steady_clock::time_point deadline) {
  // A share that may fall silent holds a blocking call for as long as it is
  // silent: only calls waited for a bounded time go there.
  if (hostfs::DescriptorMayFallSilent(fd)) return DosError::AccessDenied;
  const DeadlineTimer timer(deadline);
  if (!timer.Armed()) return DosError::AccessDenied;
  // A place in the queue, taken behind the gate: the one after the last
  // held. It is held until the close, and the next waiter waits for it: each
  // waiter waits for the one before it alone, so the file goes to them in
  // the order they came (a close of one that gave up lets the next wait for
  // the file itself).
  struct flock gate = ByteRange(kGateByte, 1, F_WRLCK);
  uint16_t code = LockWaiting(fd, gate, deadline);
  if (code != DosError::None) return code;
  const off_t before = LastPlace(fd);
  struct flock mine = ByteRange(kPlaceBase + before + 1, 1, F_WRLCK);
  const bool placed = before + 1 < kPlaces && ::fcntl(fd, F_OFD_SETLK, &mine) == 0;
  gate.l_type = F_UNLCK;
  ::fcntl(fd, F_OFD_SETLK, &gate);
  if (!placed) return DosError::AccessDenied;
  if (before >= 0) {
    struct flock ahead = ByteRange(kPlaceBase + before, 1, F_RDLCK);
    code = LockWaiting(fd, ahead, deadline);
    if (code != DosError::None) return code;
    ahead.l_type = F_UNLCK;
    ::fcntl(fd, F_OFD_SETLK, &ahead);
  }
  return LockWaiting(fd, KindRange(0, F_WRLCK, kKinds), deadline);
}

bool ShareInUse(const ShareGuard& guard, int fd) {
  if (const int probe = ProbeOnShare(guard, fd); probe >= 0) return KindsClaimed(probe, 0, kKinds);
  return Taken(fd, 0, kKinds);
}

bool SameHostFile(int fd, const std::string& hostPath) {
  struct stat open, named;
  if (hostfs::Fstat(fd, open) != 0 || hostfs::Stat(hostPath, named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace pc
