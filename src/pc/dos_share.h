// DOS file sharing, as SHARE enforces it: the access and sharing bits of
// every open of a file are checked against every other open of the same
// file, by this process or any other process on the host or on another host
// that shares the file system.
//
// Mechanism. Each DOS open of a file has its own host open file description
// (its own open(2)). An open announces its kind (access x sharing mode, 15
// kinds) with an open-file-description read lock (F_OFD_SETLK) on one byte
// of a range far beyond any file data (a DOS file pointer stops at 4 GiB).
// First, under a guard (an OFD write lock on a byte of its own, held by a
// second description of the file for those few calls), on a share it looks
// for the kinds it cannot live with by taking a write lock on their bytes
// through that second description and letting it go: a lock test
// (F_OFD_GETLK) on a replicated share is answered by one replica, which may
// lack another host's marks. Then it announces itself, tests those kinds once more by
// F_OFD_GETLK (for an open without a guard), and takes its announcement back
// if one is held. So two opens that cannot live together do not both give
// way. Only POSIX-family locks are
// used: a network file system turns flock(2) into a POSIX lock of the same
// owner as the description's OFD locks, whose unlock would take the
// announcement with it. The kernel (or the lock server) drops the locks
// when the description is closed, which also happens when a process dies,
// however it dies (SIGKILL included). Since the locks live on the inode,
// every name of a file (any case, a link) shares one set of opens.
//
// Waiting. An open that may wait for the file (int 21h AX=440Bh) and can live
// with no other open (deny all) waits in the kernel's queue of lock requests,
// in turn with the others: behind a gate byte it takes the next place of the
// queue (a byte of its own), waits for the place before it to be let go,
// then takes a blocking OFD write lock on every kind's byte, granted once no
// open is left, which is then its claim (it keeps every open out, as deny
// all does, until its close, which lets its place go too). Nobody polls, and
// one that has just closed the file and comes again queues behind the
// others. On a share that may fall silent, and for other modes, the open
// tries again a little later each time instead.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace pc {

// DOS's sharing table: whether an open with mode `wanted` may proceed while
// the file is open with mode `held`. readOnlyFile: the file has the
// read-only attribute, which makes a compatibility-mode read a deny-write
// read. Compatibility opens live only with each other.
bool SharingAllows(uint8_t held, uint8_t wanted, bool readOnlyFile);

// The guard on a host file, held while the object lives. Waiting for it is
// bounded: a process stopped while holding it cannot hang the others. A
// file this process may not write takes no write lock (nor does a second
// description that cannot be had): there is no guard,
// and the announcement before the test still lets no two opens in that
// cannot live together (both may be turned away in a race).
class ShareGuard {
 public:
  explicit ShareGuard(int fd);
  ~ShareGuard();
  ShareGuard(const ShareGuard&) = delete;
  ShareGuard& operator=(const ShareGuard&) = delete;
  bool Held() const { return held_; }
  // The guard's own description (-1 where there is none): it holds no mark,
  // so a lock taken through it meets every open of the file.
  int ProbeDescriptor() const { return guardFd_; }

 private:
  int guardFd_ = -1;
  bool held_ = false;
};

// Under the guard of fd: unless the file's other opens cannot live with it,
// announces fd as an open with mode (and takes it back should they show
// then). Returns 0, 32
// (sharing violation), or 5 when the description cannot carry a lock.
uint16_t ShareEnter(const ShareGuard& guard, int fd, uint8_t mode, bool readOnlyFile);

// Whether an open with mode can live with no other open of the file.
bool ShareExcludesAll(uint8_t mode, bool readOnlyFile);

// Waits, until deadline, for fd to be the file's only open and claims it.
// Returns 0 (claimed), 32 when the deadline passed or a hang-up signal came
// first, or 5 when the description cannot wait in the queue.
uint16_t ShareQueue(int fd, std::chrono::steady_clock::time_point deadline);

// Whether any description other than fd holds the file open.
bool ShareInUse(const ShareGuard& guard, int fd);

// Whether fd is still the file that hostPath names (it may have been
// removed or replaced since it was opened).
bool SameHostFile(int fd, const std::string& hostPath);

}  // namespace pc
