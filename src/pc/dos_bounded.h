// Host file calls that are waited for a bounded time.
//
// A share that does not answer (a server stopped, the network cut) holds a
// call in the kernel for as long as it lasts, and no signal of the door's
// own ends it there (a network file system waits killably, a FUSE request
// already sent waits for its answer). So a call on such a file system is
// handed to a worker thread (one for each thread that makes calls) and waited
// for a bounded time; then it fails with ETIMEDOUT, the worker is left to it
// and a fresh one takes the next calls, and the descriptor it uses is never
// closed under it. Once a call has not answered, the others are waited for
// only briefly until it does, so that a save on a silent share ends within
// the door's lock wait, and files elsewhere are still written.
//
// A call on a local file system never goes by a worker: it costs nothing.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace pc::hostfs {

// Whether calls on a name (by the file system of its directory) or on a
// descriptor go by the worker. A descriptor is told at its open how it goes.
bool NameMayFallSilent(const std::string& path);
bool DescriptorMayFallSilent(int fd);
void NoteDescriptor(int fd, bool mayFallSilent);

// Whether a directory is on a mount that may fall silent (a network or FUSE
// file system), by a mount table as /proc/self/mountinfo gives it. The
// table, not statfs(2), tells: it is read without waiting on any share.
bool OnSilentMount(std::string_view mountTable, std::string_view dir);

// Runs a call (-1 and errno on failure) on the worker and waits for it a
// bounded time. The call owns what it works on: it may outlive this.
long Bounded(std::function<long()> call, int fd = -1);

// Closes a descriptor, by the worker where it may fall silent; while a call
// given up still works on it, it is closed once that call ends.
int CloseDescriptor(int fd);

// How long a call is waited for: the first that does not answer, and the
// others while one has not. Tests shorten them.
struct CallLimits {
  std::chrono::milliseconds first{10000};
  std::chrono::milliseconds whileSilent{250};
};
void SetCallLimits(CallLimits limits);

// Sends every call by the worker, as on a share; a test's silent share.
void BoundEveryCall(bool every);

}  // namespace pc::hostfs
