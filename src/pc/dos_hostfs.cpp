#include "pc/dos_hostfs.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace pc::hostfs {

namespace {

// ESTALE once more than this is a file that is gone, not a name to refresh.
constexpr int kStaleTries = 4;

FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

// -1 with errno set when the hook fails the call.
bool Failed(Call call, const std::string& path) {
  if (!Hook()) return false;
  const int e = Hook()(call, path);
  if (e == 0) return false;
  errno = e;
  return true;
}

// Runs a call on a name (-1 and errno on failure) again while the host
// answers that what it knew of the name is stale.
template <class Step>
int OnName(Call call, const std::string& path, Step step) {
  int result = -1;
  for (int attempt = 0; attempt < kStaleTries; ++attempt) {
    result = Failed(call, path) ? -1 : step();
    if (result >= 0 || errno != ESTALE) break;
  }
  return result;
}

bool RefusesFlags(int e) {
  return e == EINVAL || e == ENOSYS || e == ENOTSUP || e == EOPNOTSUPP;
}

// The new name by a hard link, which never replaces, then the old name goes.
// Returns 0, an errno, or -1 where the file system takes no hard links.
int RenameByLink(const std::string& from, const std::string& to) {
  if (OnName(Call::Link, to, [&] { return ::link(from.c_str(), to.c_str()); }) != 0) {
    const int e = errno;
    return e == EPERM || e == EMLINK || RefusesFlags(e) ? -1 : e;
  }
  if (Unlink(from) == 0) return 0;
  const int e = errno;
  Unlink(to);
  return e;
}

}  // namespace

void SetFaultHook(FaultHook hook) {
  Hook() = std::move(hook);
}

int Stat(const std::string& path, struct stat& st) {
  return OnName(Call::Stat, path, [&] { return ::stat(path.c_str(), &st); });
}

int Lstat(const std::string& path, struct stat& st) {
  return OnName(Call::Lstat, path, [&] { return ::lstat(path.c_str(), &st); });
}

int Open(const std::string& path, int flags, mode_t perms) {
  return OnName(Call::Open, path, [&] { return ::open(path.c_str(), flags, perms); });
}

int Unlink(const std::string& path) {
  return OnName(Call::Unlink, path, [&] { return ::unlink(path.c_str()); });
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  const auto flagged = [&] {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  };
  if (OnName(Call::RenameNoReplace, to, flagged) == 0) return 0;
  if (!RefusesFlags(errno)) return errno;
  if (const int linked = RenameByLink(from, to); linked >= 0) return linked;
  struct stat st;
  if (Lstat(to, st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  const auto plain = [&] { return ::rename(from.c_str(), to.c_str()); };
  return OnName(Call::Rename, to, plain) == 0 ? 0 : errno;
}

int SyncDirectory(const std::string& dir) {
  if (Failed(Call::SyncDirectory, dir)) return errno;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int e = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (e == EINVAL || e == EROFS) e = 0;
  return e;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace pc::hostfs
