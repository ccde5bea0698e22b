// The services on names: delete, rename and the attributes of a file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "pc/dos.h"
#include "pc/dos_attributes.h"
#include "pc/dos_hostfs.h"
#include "pc/dos_share.h"

namespace pc {

namespace {

// With sharing, a file that is open anywhere can be neither deleted nor
// renamed. The check and the change run under the file's guard, so that no
// open slips in between (an open then finds the name gone, dos_io.cpp).
template <class Change>
uint16_t WhileUnused(const std::string& hostPath, Change change) {
  const int fd = hostfs::Open(hostPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return change();  // a file no one here may read is open nowhere here
  uint16_t code = DosError::SharingViolation;
  {
    ShareGuard guard(fd);
    if (guard.Held() && !ShareInUse(guard, fd)) code = change();
  }
  hostfs::Close(fd);
  return code;
}

}  // namespace

uint16_t Dos::DeleteFile(std::string_view name) {
  const auto r = paths_.Resolve(name);
  if (!r.Ok()) return r.error;
  const HostName& host = r.value;
  if (host.hasWildcards || host.endsInSeparator) return DosError::PathNotFound;
  if (DeviceNamed(host) != Device::None) return DosError::AccessDenied;
  if (!host.exists) return DosError::FileNotFound;
  if (host.isDirectory || HostReadOnly(host.hostPath) || HostDirectoryReadOnly(host.hostPath)) {
    return DosError::AccessDenied;
  }
  return WhileUnused(host.hostPath, [&]() -> uint16_t {
    return hostfs::Unlink(host.hostPath) == 0 ? DosError::None : DosErrorFromErrno(errno);
  });
}

uint16_t Dos::RenameFile(std::string_view from, std::string_view to) {
  const auto source = paths_.Resolve(from);
  if (!source.Ok()) return source.error;
  const auto target = paths_.Resolve(to);
  if (!target.Ok()) return target.error;
  const HostName& old = source.value;
  const HostName& now = target.value;
  if (old.hasWildcards || now.hasWildcards || old.endsInSeparator || now.endsInSeparator) {
    return DosError::PathNotFound;
  }
  if (old.drive != now.drive) return DosError::NotSameDevice;
  if (DeviceNamed(old) != Device::None || DeviceNamed(now) != Device::None)
    return DosError::AccessDenied;
  if (!old.exists) return DosError::FileNotFound;
  if (old.isRoot || now.isRoot || now.exists) return DosError::AccessDenied;
  if (HostDirectoryReadOnly(old.hostPath) || HostDirectoryReadOnly(now.hostPath)) {
    return DosError::AccessDenied;
  }
  // Never over an existing file, even one that appears after the look-up.
  const uint16_t renamed = WhileUnused(old.hostPath, [&]() -> uint16_t {
    return DosErrorFromErrno(hostfs::RenameNoReplace(old.hostPath, now.hostPath), true);
  });
  if (renamed != DosError::None) return renamed;
  // DOS writes the directory sector at once: a rename is on the disk when it
  // returns, so a file put in place of another survives a power cut.
  const std::string oldDir = hostfs::ParentOf(old.hostPath);
  const std::string newDir = hostfs::ParentOf(now.hostPath);
  int e = hostfs::SyncDirectory(newDir);
  if (e == 0 && oldDir != newDir) e = hostfs::SyncDirectory(oldDir);
  return DosErrorFromErrno(e);
}

DosResult<uint8_t> Dos::GetAttributes(std::string_view name) {
  using R = DosResult<uint8_t>;
  const auto r = paths_.Resolve(name);
  if (!r.Ok()) return R::Fail(r.error);
  const HostName& host = r.value;
  if (host.hasWildcards || host.isRoot) return R::Fail(DosError::PathNotFound);
  if (DeviceNamed(host) != Device::None) return {DosError::None, 0};
  if (!host.exists) return R::Fail(DosError::FileNotFound);
  const auto attributes = HostAttributes(host.hostPath);
  if (!attributes) return R::Fail(DosErrorFromErrno(errno));
  return {DosError::None, *attributes};
}

uint16_t Dos::SetAttributes(std::string_view name, uint8_t attributes) {
  const auto r = paths_.Resolve(name);
  if (!r.Ok()) return r.error;
  const HostName& host = r.value;
  if (host.hasWildcards || host.isRoot) return DosError::PathNotFound;
  if (DeviceNamed(host) != Device::None) return DosError::AccessDenied;
  if (!host.exists) return DosError::FileNotFound;
  // Only these four can be changed; the directory and volume bits cannot.
  constexpr uint8_t changeable =
      Attribute::ReadOnly | Attribute::Hidden | Attribute::System | Attribute::Archive;
  if (attributes & ~changeable) return DosError::AccessDenied;
  if (host.isDirectory) return DosError::None;
  const int e = SetHostReadOnly(host.hostPath, attributes & Attribute::ReadOnly);
  return e == 0 ? DosError::None : DosErrorFromErrno(e);
}

}  // namespace pc
