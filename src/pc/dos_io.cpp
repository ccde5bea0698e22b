// The handle services: open, create, close, read, write, seek, commit and
// the device information of a handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/dos_attributes.h"
#include "pc/dos_hostfs.h"
#include "pc/dos_share.h"
#include "pc/host/hangup.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint8_t kHighestAccess = OpenMode::ReadWrite;
constexpr uint8_t kHighestSharing = OpenMode::SharingDenyNone;

// A write-only open still reads on the host: its description must carry the
// read lock that announces it to the other opens (dos_share.h). The entry
// keeps DOS's access bits and refuses the reads.
int HostFlags(uint8_t access) {
  return access == OpenMode::Read ? O_RDONLY : O_RDWR;
}

// The look-up of a name and the host's open are two steps: a file removed
// or replaced in between (by another process) is looked up again, so that
// an open sees the file as one atomic step would, a bounded number of times.
constexpr int kLookups = 8;
constexpr uint16_t kNameMoved = 0xFFFF;  // not a DOS code: look the name up again

struct HostOpen {
  uint16_t error = DosError::None;  // or kNameMoved
  int hostErrno = 0;
  int fd = -1;
  bool regular = false;  // a regular file, which takes part in sharing
};

// How long an open may wait for the opens in its way. On the host's clock
// it waits in real time; a virtual clock moves on by each pause instead, as
// the idle call makes it, and nothing waits in the host's queue meanwhile.
class SharingWait {
 public:
  SharingWait() = default;
  SharingWait(Clock& clock, uint32_t ms)
      : clock_(&clock),
        virtualEndUs_(clock.IsVirtual() ? clock.NowUs() + int64_t{ms} * 1000 : 0),
        deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  bool Left() const {
    if (clock_ == nullptr) return false;
    if (virtualEndUs_ != 0) return clock_->NowUs() < virtualEndUs_;
    return std::chrono::steady_clock::now() < deadline_;
  }
  // The host's deadline, where the wait is in real time.
  std::optional<std::chrono::steady_clock::time_point> HostDeadline() const {
    if (virtualEndUs_ != 0 || !Left()) return std::nullopt;
    return deadline_;
  }
  // Lets up to nap go by; false once the wait is over.
  bool Pause(std::chrono::microseconds nap) const {
    if (!Left() || HangUpSignalled()) return false;
    if (virtualEndUs_ != 0) {
      clock_->Advance(std::min<int64_t>(nap.count(), virtualEndUs_ - clock_->NowUs()));
    } else {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          nap, deadline_ - std::chrono::steady_clock::now()));
    }
    return true;
  }

 private:
  Clock* clock_ = nullptr;
  int64_t virtualEndUs_ = 0;
  std::chrono::steady_clock::time_point deadline_{};
};

// The entry into the file's sharing under its guard.
uint16_t EnterShared(int fd, const std::string& hostPath, uint8_t mode, bool readOnlyFile) {
  ShareGuard guard(fd);
  if (!guard.Held()) return DosError::SharingViolation;
  if (!SameHostFile(fd, hostPath)) return kNameMoved;
  return ShareEnter(guard, fd, mode, readOnlyFile);
}

// The entry, tried again a little later each time while the opens in its
// way last and the wait allows.
uint16_t AwaitShared(int fd, const std::string& hostPath, uint8_t mode, bool readOnlyFile,
                     const SharingWait& wait) {
  using std::chrono::microseconds;
  uint16_t code = DosError::SharingViolation;
  for (microseconds nap{1000}; code == DosError::SharingViolation && wait.Pause(nap);
       nap = std::min(nap * 2, microseconds{10000})) {
    code = EnterShared(fd, hostPath, mode, readOnlyFile);
  }
  return code;
}

// open(2), then the entry into the file's sharing: in the file's queue
// (dos_share.h) where the open may wait in real time and keeps all others
// out, else under its guard, tried again while another open is in its way
// and the wait allows. The open(2) never waits: a named pipe without a
// writer would hold it for good. Nothing that can write follows a symbolic
// link: DOS has none, and a link planted at a name must not lead a write
// elsewhere.
HostOpen OpenShared(const std::string& hostPath, int flags, mode_t perms, uint8_t mode,
                    bool readOnlyFile, const SharingWait& wait = {}) {
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT)) flags |= O_NOFOLLOW;
  const int fd = hostfs::Open(hostPath, flags | O_NONBLOCK | O_CLOEXEC, perms);
  if (fd < 0) {
    const int e = errno;
    if (e == ELOOP && (flags & O_NOFOLLOW)) return {DosError::AccessDenied, e};
    if (e == EEXIST && (flags & O_EXCL)) return {DosError::FileExists, e};
    return {DosErrorFromErrno(e, (flags & O_CREAT) != 0), e};
  }
  // Sharing is about files. A host device or pipe stays without waiting: what
  // it cannot take at once is a full disk, and it reads as at its end.
  struct stat st;
  if (hostfs::Fstat(fd, st) == 0 && !S_ISREG(st.st_mode)) return {DosError::None, 0, fd, false};
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  uint16_t code = DosError::AccessDenied;  // not in the queue
  const auto deadline = wait.HostDeadline();
  if (deadline && ShareExcludesAll(mode, readOnlyFile)) {
    code = ShareQueue(fd, *deadline);
    if (code == DosError::None && !SameHostFile(fd, hostPath)) code = kNameMoved;
  }
  if (code == DosError::AccessDenied) {
    code = EnterShared(fd, hostPath, mode, readOnlyFile);
    if (code == DosError::SharingViolation) {
      code = AwaitShared(fd, hostPath, mode, readOnlyFile, wait);
    }
  }
  if (code != DosError::None) {
    hostfs::Close(fd);
    return {code};
  }
  return {DosError::None, 0, fd, true};
}

mode_t CreatePerms(uint8_t attributes) {
  return (attributes & Attribute::ReadOnly) ? 0444 : 0666;
}

// A file whose name DOS makes up is a program's temporary file (a swap
// file holds what a caller typed): the user's alone, as mkstemp makes one.
mode_t TemporaryPerms(uint8_t attributes) {
  return CreatePerms(attributes) & 0600;
}

bool IsFullDisk(int e) {
  return e == ENOSPC || e == EFBIG || e == EDQUOT;
}

// Whether to look the name up again; a name that keeps moving is busy.
bool LookAgain(HostOpen& h, int lookup) {
  if (h.error != kNameMoved) return false;
  if (lookup < kLookups) return true;
  h.error = DosError::SharingViolation;
  return false;
}

}  // namespace

DosResult<uint16_t> Dos::OpenFile(std::string_view name, uint8_t mode) {
  using R = DosResult<uint16_t>;
  if ((mode & OpenMode::AccessMask) > kHighestAccess ||
      (mode & OpenMode::SharingMask) > kHighestSharing) {
    return R::Fail(DosError::InvalidAccessCode);
  }
  const SharingWait wait(machine_.Clk(), sharingWaitMs_);
  for (int lookup = 1;; ++lookup) {
    const auto r = paths_.Resolve(name);
    if (!r.Ok()) return R::Fail(r.error);
    const HostName& host = r.value;
    if (host.hasWildcards || host.endsInSeparator) return R::Fail(DosError::PathNotFound);
    FileEntry entry;
    entry.mode = mode;
    entry.drive = host.drive;
    entry.device = DeviceNamed(host);
    if (entry.device != Device::None) return AddHandle(entry);
    if (!host.exists) return R::Fail(DosError::FileNotFound);
    if (host.isDirectory) return R::Fail(DosError::AccessDenied);
    const bool readOnly = HostReadOnly(host.hostPath);
    if (entry.CanWrite() && readOnly) return R::Fail(DosError::AccessDenied);
    HostOpen h = OpenShared(host.hostPath, HostFlags(entry.Access()), 0, mode, readOnly, wait);
    if (LookAgain(h, lookup)) continue;
    if (h.error != DosError::None) return R::Fail(h.error);
    entry.fd = h.fd;
    entry.hostDevice = !h.regular;
    return AddHandle(entry);
  }
}

DosResult<uint16_t> Dos::CreateFile(std::string_view name, uint8_t attributes) {
  return Create(name, attributes, false);
}

DosResult<uint16_t> Dos::CreateNewFile(std::string_view name, uint8_t attributes) {
  return Create(name, attributes, true);
}

DosResult<uint16_t> Dos::Create(std::string_view name, uint8_t attributes, bool mustBeNew) {
  using R = DosResult<uint16_t>;
  if (attributes & (Attribute::VolumeLabel | Attribute::Directory))
    return R::Fail(DosError::AccessDenied);
  for (int lookup = 1;; ++lookup) {
    const auto r = paths_.Resolve(name);
    if (!r.Ok()) return R::Fail(r.error);
    const HostName& host = r.value;
    if (host.hasWildcards || host.endsInSeparator || host.isRoot)
      return R::Fail(DosError::PathNotFound);
    FileEntry entry;
    entry.mode = OpenMode::ReadWrite;
    entry.drive = host.drive;
    entry.device = DeviceNamed(host);
    if (entry.device != Device::None) {
      if (mustBeNew) return R::Fail(DosError::FileExists);
      return AddHandle(entry);
    }
    if (host.exists && mustBeNew) return R::Fail(DosError::FileExists);
    if (!host.exists && HostDirectoryReadOnly(host.hostPath))
      return R::Fail(DosError::AccessDenied);
    if (host.exists && (host.isDirectory || HostReadOnly(host.hostPath))) {
      return R::Fail(DosError::AccessDenied);
    }
    // A create is a compatibility-mode open that truncates, and it cuts the
    // file only once the other opens have let it in. A read-only file is
    // made so, yet this handle may write it.
    const int flags = O_RDWR | O_CREAT | (mustBeNew ? O_EXCL : 0);
    HostOpen h = OpenShared(host.hostPath, flags, CreatePerms(attributes), entry.mode, false);
    if (LookAgain(h, lookup)) continue;
    if (h.error == DosError::None && h.regular && hostfs::Ftruncate(h.fd, 0) != 0) {
      h.error = DosErrorFromErrno(errno);
      hostfs::Close(h.fd);
    }
    if (h.error != DosError::None) return R::Fail(h.error);
    entry.fd = h.fd;
    entry.hostDevice = !h.regular;
    return AddHandle(entry);
  }
}

DosResult<uint16_t> Dos::CreateUniqueFile(std::string& path, uint8_t attributes) {
  using R = DosResult<uint16_t>;
  constexpr int kTries = 1000;
  constexpr uint32_t kStep = 0x9E3779B9u;  // walks all 32-bit values
  if (attributes & (Attribute::VolumeLabel | Attribute::Directory))
    return R::Fail(DosError::AccessDenied);
  std::string prefix = path;
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':') {
    prefix += '\\';
  }
  for (int i = 0; i < kTries; ++i) {
    uniqueSeed_ += kStep;
    char name[9];
    std::snprintf(name, sizeof name, "%08X", uniqueSeed_);
    const auto r = paths_.Resolve(prefix + name);
    if (!r.Ok()) return R::Fail(r.error);
    if (r.value.exists) continue;
    if (HostDirectoryReadOnly(r.value.hostPath)) return R::Fail(DosError::AccessDenied);
    // O_EXCL: another process may be making up names in the same directory.
    const HostOpen h = OpenShared(r.value.hostPath, O_RDWR | O_CREAT | O_EXCL,
                                  TemporaryPerms(attributes), OpenMode::ReadWrite, false);
    if (h.hostErrno == EEXIST || h.error == kNameMoved) continue;
    if (h.error != DosError::None) return R::Fail(h.error);
    FileEntry entry;
    entry.mode = OpenMode::ReadWrite;
    entry.drive = r.value.drive;
    entry.fd = h.fd;
    const auto handle = AddHandle(entry);
    if (handle.Ok()) {
      path = prefix + name;
    } else {
      ::unlink(r.value.hostPath.c_str());
    }
    return handle;
  }
  return R::Fail(DosError::AccessDenied);
}

uint16_t Dos::CloseFile(uint16_t handle) {
  HandleTable handles = Handles();
  const auto entry = handles.Lookup(handle);
  if (!entry || !files_.At(*entry)) return DosError::InvalidHandle;
  handles.Free(handle);
  return files_.Release(*entry);
}

DosResult<uint16_t> Dos::ReadFile(uint16_t handle, uint8_t* data, uint16_t count) {
  using R = DosResult<uint16_t>;
  FileEntry* e = EntryOf(handle);
  if (!e) return R::Fail(DosError::InvalidHandle);
  if (!e->CanRead()) return R::Fail(DosError::AccessDenied);
  switch (e->device) {
    case Device::Console:
      return {DosError::None, static_cast<uint16_t>(con_.Read(data, count))};
    case Device::Null:
      return {DosError::None, 0};
    case Device::None:
      break;
  }
  if (e->hostDevice) return {DosError::None, 0};
  size_t done = 0;
  while (done < count) {
    const ssize_t n =
        hostfs::Pread(e->fd, data + done, count - done, static_cast<off_t>(e->position) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (done > 0) break;
      return R::Fail(DosErrorFromErrno(errno));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  e->position += static_cast<uint32_t>(done);
  return {DosError::None, static_cast<uint16_t>(done)};
}

DosResult<uint16_t> Dos::WriteFile(uint16_t handle, const uint8_t* data, uint16_t count) {
  using R = DosResult<uint16_t>;
  FileEntry* e = EntryOf(handle);
  if (!e) return R::Fail(DosError::InvalidHandle);
  if (!e->CanWrite()) return R::Fail(DosError::AccessDenied);
  switch (e->device) {
    case Device::Console:
      con_.Write(data, count);
      return {DosError::None, count};
    case Device::Null:
      return {DosError::None, count};
    case Device::None:
      break;
  }
  e->written = true;
  if (count == 0) {
    if (hostfs::Ftruncate(e->fd, static_cast<off_t>(e->position)) != 0) {
      return IsFullDisk(errno) ? R{DosError::None, 0} : R::Fail(DosErrorFromErrno(errno));
    }
    return {DosError::None, 0};
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t n =
        hostfs::Pwrite(e->fd, data + done, count - done, static_cast<off_t>(e->position) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk stores what fit; DOS reports the short count as success.
      // A device that cannot take more now is full too: the door never waits.
      if (done > 0 || n == 0 || IsFullDisk(errno) || errno == EAGAIN) break;
      return R::Fail(DosErrorFromErrno(errno));
    }
    done += static_cast<size_t>(n);
  }
  e->position += static_cast<uint32_t>(done);
  return {DosError::None, static_cast<uint16_t>(done)};
}

DosResult<uint32_t> Dos::SeekFile(uint16_t handle, uint8_t from, int32_t offset) {
  using R = DosResult<uint32_t>;
  FileEntry* e = EntryOf(handle);
  if (!e) return R::Fail(DosError::InvalidHandle);
  if (from > SeekFrom::End) return R::Fail(DosError::InvalidFunction);
  if (e->device != Device::None) return {DosError::None, 0};
  int64_t base = 0;
  if (from == SeekFrom::Current) base = e->position;
  if (from == SeekFrom::End) {
    struct stat st;
    if (hostfs::Fstat(e->fd, st) != 0) return R::Fail(DosErrorFromErrno(errno));
    base = st.st_size;
  }
  // The pointer is 32 bits wide; DOS lets a move before the start wrap.
  e->position = static_cast<uint32_t>(base + offset);
  return {DosError::None, e->position};
}

uint16_t Dos::CommitFile(uint16_t handle) {
  FileEntry* e = EntryOf(handle);
  if (!e) return DosError::InvalidHandle;
  if (e->device != Device::None) return DosError::None;
  return hostfs::Fsync(e->fd) == 0 ? DosError::None : DosErrorFromErrno(errno);
}

DosResult<uint16_t> Dos::GetDeviceInfo(uint16_t handle) {
  using R = DosResult<uint16_t>;
  FileEntry* e = EntryOf(handle);
  if (!e) return R::Fail(DosError::InvalidHandle);
  switch (e->device) {
    case Device::Console:
      return {DosError::None, DeviceInfo::Console};
    case Device::Null:
      return {DosError::None, DeviceInfo::Null};
    case Device::None:
      break;
  }
  const uint16_t info =
      (e->drive & DeviceInfo::DriveMask) | (e->written ? 0 : DeviceInfo::NotWritten);
  return {DosError::None, info};
}

DosResult<uint8_t> Dos::OpenModeOf(uint16_t handle) {
  FileEntry* e = EntryOf(handle);
  if (!e) return DosResult<uint8_t>::Fail(DosError::InvalidHandle);
  return {DosError::None, e->mode};
}

}  // namespace pc
