#include "pc/dos_attributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/dos_filetable.h"
#include "pc/dos_hostfs.h"

namespace pc {

namespace {
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// Root may write anything; the write bits still say what the owner meant.
bool ReadOnly(const std::string& path, const struct stat& st) {
  return (st.st_mode & kAnyWrite) == 0 || hostfs::Access(path, W_OK) != 0;
}
}  // namespace

std::optional<uint8_t> HostAttributes(const std::string& hostPath) {
  struct stat st;
  if (hostfs::Stat(hostPath, st) != 0) return std::nullopt;
  uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= Attribute::Directory;
  if (ReadOnly(hostPath, st)) attributes |= Attribute::ReadOnly;
  return attributes;
}

bool HostReadOnly(const std::string& hostPath) {
  const auto a = HostAttributes(hostPath);
  // A file that cannot be looked at counts as not read-only.
  return a && (*a & Attribute::ReadOnly);
}

bool HostDirectoryReadOnly(const std::string& hostPath) {
  return HostReadOnly(hostfs::ParentOf(hostPath));
}

int SetHostReadOnly(const std::string& hostPath, bool readOnly) {
  struct stat st;
  if (hostfs::Stat(hostPath, st) != 0) return errno;
  const bool writable = (st.st_mode & kAnyWrite) != 0;
  if (readOnly == !writable) return 0;
  // Clearing read-only gives write access back to the owner alone: 0664 becomes 0444, then 0644.
  const mode_t mode = readOnly ? (st.st_mode & ~kAnyWrite) : (st.st_mode | S_IWUSR);
  // The mask drops the file-type bits that st_mode carries along with the permissions.
  return ::chmod(hostPath.c_str(), mode & 07777) == 0 ? 0 : errno;
}

}  // namespace pc
