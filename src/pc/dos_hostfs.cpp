/*
 * Wraps stat, lstat and a directory's fsync so that each first asks one process-wide hook, which
 * can fail the call before it reaches the host. Stat and Lstat report through errno, while
 * SyncDirectory returns the errno itself.
 */
#include "pc/dos_hostfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pc::hostfs {

namespace {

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

}  // namespace

void SetFaultHook(FaultHook hook) {
  Hook() = std::move(hook);
}

int Stat(const std::string& path, struct stat& st) {
  if (Failed(Call::Stat, path)) return -1;
  return ::stat(path.c_str(), &st);
}

int Lstat(const std::string& path, struct stat& st) {
  if (Failed(Call::Lstat, path)) return -1;
  return ::lstat(path.c_str(), &st);
}

int SyncDirectory(const std::string& dir) {
  if (Failed(Call::SyncDirectory, dir)) return errno;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The errno is kept before close, which may overwrite it.
  int e = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (e == EINVAL || e == EROFS) e = 0;
  return e;
}

// Works on the text alone: "a" gives ".", "/a" gives "/" and "/a/b" gives "/a".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace pc::hostfs
