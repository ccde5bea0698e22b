#include "pc/dos_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/dos_errors.h"
#include "pc/dos_filetable.h"
#include "pc/dos_hostfs.h"

namespace pc {

namespace {

constexpr int kKinds = 15;  // 3 accesses x 5 sharing modes
// The first byte of the kinds' range: far past anything a 32-bit file
// pointer can reach, and well inside a 64-bit offset.
constexpr off_t kKindBase = off_t{1} << 60;
// The guard's byte, just below the kinds.
constexpr off_t kGuardByte = kKindBase - 1;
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

// Whether another description holds a lock on any byte of the range.
bool Taken(int fd, int kind, int count = 1) {
  struct flock probe = KindRange(kind, F_WRLCK, count);
  if (hostfs::Lock(fd, F_OFD_GETLK, probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

void Nap(long ns) {
  struct timespec t {
    0, ns
  };
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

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

uint16_t ShareEnter(int fd, uint8_t mode, bool readOnlyFile) {
  const uint8_t wanted = Effective(mode, readOnlyFile);
  struct flock mark = KindRange(KindOf(wanted), F_RDLCK);
  if (hostfs::Lock(fd, F_OFD_SETLK, mark) != 0) return DosError::AccessDenied;
  for (int kind = 0; kind < kKinds;) {
    int end = kind;
    while (end < kKinds && !SharingAllows(ModeOfKind(end), wanted, false)) ++end;
    if (end > kind && Taken(fd, kind, end - kind)) {
      mark.l_type = F_UNLCK;
      hostfs::Lock(fd, F_OFD_SETLK, mark);
      return DosError::SharingViolation;
    }
    kind = end + 1;
  }
  return DosError::None;
}

bool ShareInUse(int fd) {
  return Taken(fd, 0, kKinds);
}

bool SameHostFile(int fd, const std::string& hostPath) {
  struct stat open, named;
  if (hostfs::Fstat(fd, open) != 0 || hostfs::Stat(hostPath, named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace pc
