/*
 * Wraps host file calls so that those on a file system that may fall silent go through Bounded, on
 * memory the call owns, while the others run directly. Calls on names mostly pass through OnName,
 * which adds the fault hook and the ESTALE retry. Open and Reopen note for their descriptor
 * whether it may fall silent, and the later descriptor calls ask for that note. RenameNoReplace
 * and SyncDirectory return 0 or an errno; the other calls with a status return -1 and leave the
 * reason in errno.
 */
#include "pc/dos_hostfs.h"

#include <dirent.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace pc::hostfs {

namespace {

// ESTALE once more than this is a file that is gone, not a name to refresh.
constexpr int kStaleTries = 4;

FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

// Nothing for a call to fill.
struct Nothing {};

// Runs a call that fills `out` here, or by the worker into a copy of its own
// where the file system may fall silent. The call owns what it works on.
template <class T, class Step>
long Filling(bool bounded, T& out, int fd, const Step& step) {
  if (!bounded) return step(out);
  // The copy starts from the caller's value, so an argument that is both input and output, such as
  // Lock's, reaches the call. The step holds a share of it, which keeps it alive as long as the
  // step exists.
  auto copy = std::make_shared<T>(out);
  const long result = Bounded([copy, step] { return step(*copy); }, fd);
  // After a failure the copy is not read and the caller's value stays as it was.
  if (result >= 0) out = *copy;
  return result;
}

// -1 with errno set when the hook fails the call.
bool Failed(const FaultHook& hook, Call call, const std::string& path) {
  // Calling an empty std::function would throw.
  if (!hook) return false;
  const int e = hook(call, path);
  if (e == 0) return false;
  errno = e;
  return true;
}

// Runs a call on a name again while the host answers that what it knew of
// the name is stale. The hook sees it on the thread that makes it.
template <class T, class Step>
long OnName(Call call, const std::string& path, T& out, const Step& step) {
  const bool bounded = NameMayFallSilent(path);
  long result = -1;
  for (int attempt = 0; attempt < kStaleTries; ++attempt) {
    if (bounded) {
      // The hook is copied on the calling thread, so the step does not read the shared one, which
      // SetFaultHook can replace.
      result = Filling(true, out, -1, [hook = Hook(), call, path, step](T& o) {
        return Failed(hook, call, path) ? -1L : step(o);
      });
    } else {
      result = Failed(Hook(), call, path) ? -1L : step(out);
    }
    // errno means something only after a negative result. An ESTALE from the hook uses up a try as
    // well: two of them, then a success, end the loop on the third pass, and four leave -1 with
    // ESTALE.
    if (result >= 0 || errno != ESTALE) break;
  }
  return result;
}

template <class Step>
long OnName(Call call, const std::string& path, const Step& step) {
  Nothing nothing;
  return OnName(call, path, nothing, [step](Nothing&) { return step(); });
}

// ENOTSUP is EOPNOTSUPP on Linux.
bool RefusesFlags(int e) {
  return e == EINVAL || e == ENOSYS || e == ENOTSUP;
}

// The new name by a hard link, which never replaces, then the old name goes.
// Returns 0, an errno, or -1 where the file system takes no hard links.
int RenameByLink(const std::string& from, const std::string& to) {
  if (OnName(Call::Link, to, [from, to] { return long{::link(from.c_str(), to.c_str())}; }) != 0) {
    const int e = errno;
    // EEXIST goes back as an errno, so a taken name ends the rename; -1 lets the caller try
    // another way.
    return e == EPERM || e == EMLINK || RefusesFlags(e) ? -1 : e;
  }
  if (Unlink(from) == 0) return 0;
  // Saved because the Unlink below may overwrite errno. That Unlink takes the new name back, so
  // the file is not left under both.
  const int e = errno;
  Unlink(to);
  return e;
}

}  // namespace

void SetFaultHook(FaultHook hook) {
  Hook() = std::move(hook);
}

int Stat(const std::string& path, struct stat& st) {
  return static_cast<int>(OnName(
      Call::Stat, path, st, [path](struct stat& out) { return long{::stat(path.c_str(), &out)}; }));
}

int Lstat(const std::string& path, struct stat& st) {
  return static_cast<int>(OnName(Call::Lstat, path, st, [path](struct stat& out) {
    return long{::lstat(path.c_str(), &out)};
  }));
}

int Open(const std::string& path, int flags, mode_t perms) {
  const int fd = static_cast<int>(OnName(
      Call::Open, path, [path, flags, perms] { return long{::open(path.c_str(), flags, perms)}; }));
  NoteDescriptor(fd, NameMayFallSilent(path));
  return fd;
}

// Opening through /proc gives a new open file with its own flags and position, even if the
// original name has since changed. The old descriptor's note decides the bounding, as the /proc
// path does not name the file system behind it. No mode is passed, so flags must not ask for
// creation.
int Reopen(int fd, int flags) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const bool bounded = DescriptorMayFallSilent(fd);
  Nothing nothing;
  const int again = static_cast<int>(Filling(
      bounded, nothing, fd, [path, flags](Nothing&) { return long{::open(path.c_str(), flags)}; }));
  NoteDescriptor(again, bounded);
  return again;
}

int Unlink(const std::string& path) {
  return static_cast<int>(
      OnName(Call::Unlink, path, [path] { return long{::unlink(path.c_str())}; }));
}

// Tries three ways in turn: the rename flag, a hard link, then a lookup and a plain rename. For a
// directory where the flag is refused, link gives EPERM, RenameByLink returns -1, and the plain
// rename follows once the lookup reports ENOENT.
int RenameNoReplace(const std::string& from, const std::string& to) {
  const auto flagged = [from, to] {
    return long{::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)};
  };
  if (OnName(Call::RenameNoReplace, to, flagged) == 0) return 0;
  if (!RefusesFlags(errno)) return errno;
  if (const int linked = RenameByLink(from, to); linked >= 0) return linked;
  struct stat st;
  // A plain rename would replace the target. Lstat also counts a dangling symbolic link as a taken
  // name.
  if (Lstat(to, st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  const auto plain = [from, to] { return long{::rename(from.c_str(), to.c_str())}; };
  return OnName(Call::Rename, to, plain) == 0 ? 0 : errno;
}

int SyncDirectory(const std::string& dir) {
  // Open, sync and close form one step, so the descriptor never leaves the thread that runs it.
  const long r = OnName(Call::SyncDirectory, dir, [dir] {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1L;
    const int synced = ::fsync(fd);
    // close may change errno, and OnName needs the one from fsync.
    const int e = errno;
    ::close(fd);
    errno = e;
    return long{synced};
  });
  // A file system that cannot sync a directory, or is read-only, counts as success.
  if (r == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

int Access(const std::string& path, int mode) {
  Nothing nothing;
  return static_cast<int>(Filling(NameMayFallSilent(path), nothing, -1, [path, mode](Nothing&) {
    return long{::access(path.c_str(), mode)};
  }));
}

// A directory that cannot be opened yields no names, without an error. "." and ".." are passed on
// too. The view is good only during the visit, so a visitor must copy what it keeps.
void EachName(const std::string& dir, const std::function<void(std::string_view)>& visit) {
  if (!NameMayFallSilent(dir + "/")) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) visit(e->d_name);
    ::closedir(d);
    return;
  }
  // The names are gathered first and visited afterwards, so visit runs on the caller's thread in
  // both branches.
  std::vector<std::string> names;
  const long r = Filling(true, names, -1, [dir](std::vector<std::string>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return -1L;
    while (const dirent* e = ::readdir(d)) out.emplace_back(e->d_name);
    ::closedir(d);
    return 0L;
  });
  if (r != 0) return;
  for (const std::string& name : names) visit(name);
}

int Fstat(int fd, struct stat& st) {
  return static_cast<int>(Filling(DescriptorMayFallSilent(fd), st, fd,
                                  [fd](struct stat& out) { return long{::fstat(fd, &out)}; }));
}

ssize_t Pread(int fd, void* data, size_t count, off_t at) {
  if (!DescriptorMayFallSilent(fd)) return ::pread(fd, data, count, at);
  // The caller's memory is not handed to the step; only the n bytes read are copied back, and a
  // short read leaves the rest of data untouched.
  std::vector<char> buffer(count);
  const long n = Filling(true, buffer, fd, [fd, at](std::vector<char>& out) {
    return long{::pread(fd, out.data(), out.size(), at)};
  });
  if (n > 0) std::memcpy(data, buffer.data(), static_cast<size_t>(n));
  return n;
}

ssize_t Pwrite(int fd, const void* data, size_t count, off_t at) {
  if (!DescriptorMayFallSilent(fd)) return ::pwrite(fd, data, count, at);
  // The bytes are copied before the call, so the step does not depend on the caller's buffer.
  auto bytes = std::make_shared<std::vector<char>>(static_cast<const char*>(data),
                                                   static_cast<const char*>(data) + count);
  return Bounded([fd, bytes, at] { return long{::pwrite(fd, bytes->data(), bytes->size(), at)}; },
                 fd);
}

int Fsync(int fd) {
  if (!DescriptorMayFallSilent(fd)) return ::fsync(fd);
  return static_cast<int>(Bounded([fd] { return long{::fsync(fd)}; }, fd));
}

int Ftruncate(int fd, off_t length) {
  if (!DescriptorMayFallSilent(fd)) return ::ftruncate(fd, length);
  return static_cast<int>(Bounded([fd, length] { return long{::ftruncate(fd, length)}; }, fd));
}

// The lock goes in as the request and comes back as fcntl left it, which is how F_GETLK answers.
int Lock(int fd, int command, struct flock& lock) {
  return static_cast<int>(
      Filling(DescriptorMayFallSilent(fd), lock, fd,
              [fd, command](struct flock& out) { return long{::fcntl(fd, command, &out)}; }));
}

int Close(int fd) {
  return CloseDescriptor(fd);
}

// "a/b" gives "a", "/x" gives "/" and "x" gives "."; a trailing slash counts, so "a/b/" gives
// "a/b".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace pc::hostfs
