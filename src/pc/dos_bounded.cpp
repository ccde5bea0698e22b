#include "pc/dos_bounded.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace pc::hostfs {

namespace {

// The file systems whose calls wait on a server or on another process.
bool MayFallSilent(std::string_view type) {
  if (type.substr(0, 4) == "fuse") return true;  // fuse.glusterfs, fuse.sshfs, ...
  for (const std::string_view remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ceph", "9p", "afs",
                                        "coda", "ocfs2", "gfs2", "glusterfs", "lustre"}) {
    if (type == remote) return true;
  }
  return false;
}

// A mount point as the mount table writes it: a space, a tab, a new line and
// a backslash as three octal digits.
std::string Unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

struct Mount {
  std::string point;
  bool mayFallSilent;
};

std::vector<Mount> ParseMounts(std::string_view table) {
  std::vector<Mount> mounts;
  std::istringstream in{std::string(table)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    const size_t dash = line.find(" - ");
    if (point.empty() || dash == std::string::npos) continue;
    std::istringstream after(line.substr(dash + 3));
    std::string type;
    after >> type;
    mounts.push_back({Unescaped(point), MayFallSilent(type)});
  }
  return mounts;
}

// The mounts the process sees, from the kernel's table: reading it never
// waits on a share, as a statfs(2) of a silent one would.
std::vector<Mount> ReadMounts() {
  std::ifstream in("/proc/self/mountinfo");
  std::ostringstream table;
  table << in.rdbuf();
  return ParseMounts(table.str());
}

// The mount a directory is on: the longest mount point that holds it, the
// later of two at one point (it covers the earlier).
bool Silent(const std::vector<Mount>& mounts, std::string_view dir) {
  size_t best = 0;
  bool remote = false;
  for (const Mount& m : mounts) {
    const std::string_view point = m.point == "/" ? std::string_view() : std::string_view(m.point);
    const bool holds = dir.substr(0, point.size()) == point &&
                       (dir.size() == point.size() || dir[point.size()] == '/');
    if (holds && point.size() >= best) {
      best = point.size();
      remote = m.mayFallSilent;
    }
  }
  return remote;
}

struct Worker {
  std::condition_variable wake, answered;
  std::function<long()> call;
  bool done = false, abandoned = false, quit = false;
  long result = 0;
  int error = 0;
  int fd = -1;
};

// Never destroyed: a call given up may end after the program's statics.
struct State {
  std::mutex m;
  CallLimits limits;
  std::atomic<bool> every{false};
  // Whether a descriptor ever went by the worker: until then none does, and
  // a call on one asks nothing more.
  std::atomic<bool> anyRemote{false};
  int silent = 0;               // calls given up that have not ended
  std::vector<int> busy;        // the descriptors they work on
  std::vector<int> closeAfter;  // closed when those calls end
  std::vector<char> remoteFds;  // by descriptor
  std::optional<std::vector<Mount>> mounts;
};
State& Shared() {
  static State* s = new State;
  return *s;
}

// A call given up has ended: what waited on it goes on (under the lock).
void Settle(State& s, int fd) {
  --s.silent;
  if (fd < 0) return;
  s.busy.erase(std::find(s.busy.begin(), s.busy.end(), fd));
  if (std::find(s.busy.begin(), s.busy.end(), fd) != s.busy.end()) return;
  const auto later = std::find(s.closeAfter.begin(), s.closeAfter.end(), fd);
  if (later == s.closeAfter.end()) return;
  s.closeAfter.erase(later);
  ::close(fd);
}

void* Serve(void* arg) {
  const std::shared_ptr<Worker> w =
      *std::unique_ptr<std::shared_ptr<Worker>>(static_cast<std::shared_ptr<Worker>*>(arg));
  State& s = Shared();
  std::unique_lock<std::mutex> lock(s.m);
  for (;;) {
    w->wake.wait(lock, [&w] { return w->call || w->quit; });
    if (!w->call) return nullptr;
    const std::function<long()> call = std::move(w->call);
    w->call = nullptr;
    lock.unlock();
    const long result = call();
    const int error = errno;
    lock.lock();
    if (w->abandoned) {
      Settle(s, w->fd);
      return nullptr;
    }
    w->result = result;
    w->error = error;
    w->done = true;
    w->answered.notify_one();
  }
}

// The calling thread's worker, started at its first call; it ends with the
// thread.
struct Held {
  std::shared_ptr<Worker> worker;
  ~Held() {
    if (!worker) return;
    std::lock_guard<std::mutex> lock(Shared().m);
    worker->quit = true;
    worker->wake.notify_one();
  }
};
thread_local Held held;

// A worker takes no signal: they are the program's, for its own thread.
std::shared_ptr<Worker> Start() {
  auto worker = std::make_shared<Worker>();
  auto* arg = new std::shared_ptr<Worker>(worker);
  sigset_t all, was;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &was);
  pthread_t thread;
  const bool started = ::pthread_create(&thread, nullptr, Serve, arg) == 0;
  ::pthread_sigmask(SIG_SETMASK, &was, nullptr);
  if (!started) {
    delete arg;
    return nullptr;
  }
  ::pthread_detach(thread);
  return worker;
}

}  // namespace

bool OnSilentMount(std::string_view mountTable, std::string_view dir) {
  return Silent(ParseMounts(mountTable), dir);
}

bool NameMayFallSilent(const std::string& path) {
  State& s = Shared();
  if (s.every.load(std::memory_order_relaxed)) return true;
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || path[0] != '/') {
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) && NameMayFallSilent(std::string(cwd) + "/" + path);
  }
  const std::string_view dir = std::string_view(path).substr(0, slash);
  // A program works in one directory for a while: its answer is at hand.
  thread_local std::string lastDir;
  thread_local bool lastRemote = false;
  if (!lastDir.empty() && dir == lastDir) return lastRemote;
  std::lock_guard<std::mutex> lock(s.m);
  if (!s.mounts) s.mounts = ReadMounts();
  lastDir = dir;
  lastRemote = Silent(*s.mounts, dir);
  return lastRemote;
}

bool DescriptorMayFallSilent(int fd) {
  State& s = Shared();
  if (s.every.load(std::memory_order_relaxed)) return true;
  if (!s.anyRemote.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(s.m);
  return fd >= 0 && static_cast<size_t>(fd) < s.remoteFds.size() && s.remoteFds[fd];
}

void NoteDescriptor(int fd, bool mayFallSilent) {
  State& s = Shared();
  if (fd < 0 || (!mayFallSilent && !s.anyRemote.load(std::memory_order_acquire))) return;
  std::lock_guard<std::mutex> lock(s.m);
  if (static_cast<size_t>(fd) >= s.remoteFds.size()) {
    if (!mayFallSilent) return;
    s.remoteFds.resize(static_cast<size_t>(fd) + 1);
  }
  s.remoteFds[fd] = mayFallSilent;
  if (mayFallSilent) s.anyRemote.store(true, std::memory_order_release);
}

long Bounded(std::function<long()> call, int fd) {
  State& s = Shared();
  std::unique_lock<std::mutex> lock(s.m);
  std::shared_ptr<Worker>& w = held.worker;
  if (!w) w = Start();
  if (!w) {
    lock.unlock();
    return call();  // no thread to be had: the call waits here
  }
  w->call = std::move(call);
  w->done = false;
  w->fd = fd;
  w->wake.notify_one();
  const auto limit = s.silent > 0 ? s.limits.whileSilent : s.limits.first;
  if (w->answered.wait_for(lock, limit, [&w] { return w->done; })) {
    errno = w->error;
    return w->result;
  }
  w->abandoned = true;
  ++s.silent;
  if (fd >= 0) s.busy.push_back(fd);
  w.reset();
  errno = ETIMEDOUT;
  return -1;
}

int CloseDescriptor(int fd) {
  State& s = Shared();
  // Nothing was given up on a descriptor where none went by the worker.
  if (!s.every.load(std::memory_order_relaxed) && !s.anyRemote.load(std::memory_order_acquire))
    return ::close(fd);
  bool remote = false;
  {
    std::lock_guard<std::mutex> lock(s.m);
    const bool noted = fd >= 0 && static_cast<size_t>(fd) < s.remoteFds.size();
    remote = s.every || (noted && s.remoteFds[fd]);
    if (noted) s.remoteFds[fd] = false;
    // The number must not come back to another file under a call on it.
    if (std::find(s.busy.begin(), s.busy.end(), fd) != s.busy.end()) {
      s.closeAfter.push_back(fd);
      return 0;
    }
  }
  if (!remote) return ::close(fd);
  return static_cast<int>(Bounded([fd] { return long{::close(fd)}; }, fd));
}

void SetCallLimits(CallLimits limits) {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.m);
  s.limits = limits;
}

void BoundEveryCall(bool every) {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.m);
  s.every = every;
  if (every) s.anyRemote = true;
}

}  // namespace pc::hostfs
