#include "pc/dos_hostfs.h"

#include <dirent.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace pc::hostfs {

namespace {

// ESTALE once more than this is a file that is gone, not a name to refresh.
constexpr int kStaleTries = 4;

FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

// The calls that have not answered, and the descriptors they use. Never
// destroyed: a call left to itself may end after the program's statics.
struct Silence {
  std::mutex m;
  int waiting = 0;
  std::vector<int> fds;
  CallLimits limits;
};
Silence& Silent() {
  static Silence* s = new Silence;
  return *s;
}

struct Job {
  std::function<long()> call;
  int fd = -1;
  std::mutex m;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  long result = -1;
  int error = 0;
};

void* RunJob(void* arg) {
  const std::unique_ptr<std::shared_ptr<Job>> held(static_cast<std::shared_ptr<Job>*>(arg));
  Job& job = **held;
  const long result = job.call();
  const int error = errno;
  std::lock_guard<std::mutex> lock(job.m);
  job.result = result;
  job.error = error;
  job.done = true;
  if (job.abandoned) {
    Silence& s = Silent();
    std::lock_guard<std::mutex> silent(s.m);
    --s.waiting;
    if (job.fd >= 0) s.fds.erase(std::find(s.fds.begin(), s.fds.end(), job.fd));
  } else {
    job.finished.notify_all();
  }
  return nullptr;
}

// Runs a call (-1 and errno on failure) on a thread of its own and waits for
// it a bounded time. The call owns what it works on: it may outlive this.
long Bounded(std::function<long()> call, int fd = -1) {
  auto job = std::make_shared<Job>();
  job->call = std::move(call);
  job->fd = fd;
  Silence& s = Silent();
  std::chrono::milliseconds limit;
  {
    std::lock_guard<std::mutex> silent(s.m);
    limit = s.waiting > 0 ? s.limits.whileSilent : s.limits.first;
  }
  pthread_t thread;
  auto* arg = new std::shared_ptr<Job>(job);
  if (::pthread_create(&thread, nullptr, RunJob, arg) != 0) {
    delete arg;
    return job->call();  // no thread to be had: the call waits here
  }
  ::pthread_detach(thread);
  std::unique_lock<std::mutex> lock(job->m);
  if (!job->finished.wait_for(lock, limit, [&job] { return job->done; })) {
    job->abandoned = true;
    std::lock_guard<std::mutex> silent(s.m);
    ++s.waiting;
    if (fd >= 0) s.fds.push_back(fd);
    errno = ETIMEDOUT;
    return -1;
  }
  errno = job->error;
  return job->result;
}

// -1 with errno set when the hook fails the call.
bool Failed(const FaultHook& hook, Call call, const std::string& path) {
  if (!hook) return false;
  const int e = hook(call, path);
  if (e == 0) return false;
  errno = e;
  return true;
}

// Runs a bounded call on a name again while the host answers that what it
// knew of the name is stale.
long OnName(Call call, const std::string& path, const std::function<long()>& step) {
  long result = -1;
  for (int attempt = 0; attempt < kStaleTries; ++attempt) {
    result = Bounded(
        [hook = Hook(), call, path, step] { return Failed(hook, call, path) ? -1L : step(); });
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
  if (OnName(Call::Link, to, [from, to] { return long{::link(from.c_str(), to.c_str())}; }) != 0) {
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

void SetCallLimits(CallLimits limits) {
  Silence& s = Silent();
  std::lock_guard<std::mutex> silent(s.m);
  s.limits = limits;
}

int Stat(const std::string& path, struct stat& st) {
  auto out = std::make_shared<struct stat>();
  const long r =
      OnName(Call::Stat, path, [path, out] { return long{::stat(path.c_str(), out.get())}; });
  if (r == 0) st = *out;
  return static_cast<int>(r);
}

int Lstat(const std::string& path, struct stat& st) {
  auto out = std::make_shared<struct stat>();
  const long r =
      OnName(Call::Lstat, path, [path, out] { return long{::lstat(path.c_str(), out.get())}; });
  if (r == 0) st = *out;
  return static_cast<int>(r);
}

int Open(const std::string& path, int flags, mode_t perms) {
  return static_cast<int>(OnName(
      Call::Open, path, [path, flags, perms] { return long{::open(path.c_str(), flags, perms)}; }));
}

int Unlink(const std::string& path) {
  return static_cast<int>(
      OnName(Call::Unlink, path, [path] { return long{::unlink(path.c_str())}; }));
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  const auto flagged = [from, to] {
    return long{::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)};
  };
  if (OnName(Call::RenameNoReplace, to, flagged) == 0) return 0;
  if (!RefusesFlags(errno)) return errno;
  if (const int linked = RenameByLink(from, to); linked >= 0) return linked;
  struct stat st;
  if (Lstat(to, st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  const auto plain = [from, to] { return long{::rename(from.c_str(), to.c_str())}; };
  return OnName(Call::Rename, to, plain) == 0 ? 0 : errno;
}

int SyncDirectory(const std::string& dir) {
  const long r = OnName(Call::SyncDirectory, dir, [dir] {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1L;
    const int synced = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    errno = e;
    return long{synced};
  });
  if (r == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

int Access(const std::string& path, int mode) {
  return static_cast<int>(Bounded([path, mode] { return long{::access(path.c_str(), mode)}; }));
}

std::vector<std::string> Names(const std::string& dir) {
  auto names = std::make_shared<std::vector<std::string>>();
  const long r = Bounded([dir, names] {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return -1L;
    while (const dirent* e = ::readdir(d)) names->emplace_back(e->d_name);
    ::closedir(d);
    return 0L;
  });
  return r == 0 ? *names : std::vector<std::string>{};
}

int Fstat(int fd, struct stat& st) {
  auto out = std::make_shared<struct stat>();
  const long r = Bounded([fd, out] { return long{::fstat(fd, out.get())}; }, fd);
  if (r == 0) st = *out;
  return static_cast<int>(r);
}

ssize_t Pread(int fd, void* data, size_t count, off_t at) {
  auto buffer = std::make_shared<std::vector<char>>(count);
  const long n = Bounded(
      [fd, buffer, at] { return long{::pread(fd, buffer->data(), buffer->size(), at)}; }, fd);
  if (n > 0) std::memcpy(data, buffer->data(), static_cast<size_t>(n));
  return n;
}

ssize_t Pwrite(int fd, const void* data, size_t count, off_t at) {
  auto bytes = std::make_shared<std::vector<char>>(static_cast<const char*>(data),
                                                   static_cast<const char*>(data) + count);
  return Bounded([fd, bytes, at] { return long{::pwrite(fd, bytes->data(), bytes->size(), at)}; },
                 fd);
}

int Fsync(int fd) {
  return static_cast<int>(Bounded([fd] { return long{::fsync(fd)}; }, fd));
}

int Ftruncate(int fd, off_t length) {
  return static_cast<int>(Bounded([fd, length] { return long{::ftruncate(fd, length)}; }, fd));
}

int Lock(int fd, int command, struct flock& lock) {
  auto shared = std::make_shared<struct flock>(lock);
  const long r =
      Bounded([fd, command, shared] { return long{::fcntl(fd, command, shared.get())}; }, fd);
  if (r == 0) lock = *shared;
  return static_cast<int>(r);
}

int Close(int fd) {
  {
    // A call that has not answered still works on it: the number must not
    // come back to another file under it.
    Silence& s = Silent();
    std::lock_guard<std::mutex> silent(s.m);
    if (std::find(s.fds.begin(), s.fds.end(), fd) != s.fds.end()) return 0;
  }
  return static_cast<int>(Bounded([fd] { return long{::close(fd)}; }, fd));
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace pc::hostfs
