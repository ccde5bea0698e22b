// DOS file sharing, as SHARE enforces it: the access and sharing bits of
// every open of a file are checked against every other open of the same
// file, by this process or any other process on the host or on another host
// that shares the file system.
//
// Mechanism. Each DOS open of a file has its own host open file description
// (its own open(2)). An open announces its kind (access x sharing mode, 15
// kinds) with an open-file-description read lock (F_OFD_SETLK) on one byte
// of a range far beyond any file data (a DOS file pointer stops at 4 GiB),
// then tests the kinds it cannot live with by F_OFD_GETLK on their bytes,
// and takes its announcement back if one is held. Announcement and test run
// under a guard, so that two opens that cannot live together do not both
// give way: an OFD write lock on a byte of its own, held by a second
// description of the file for those few calls. Only POSIX-family locks are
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

 private:
  int guardFd_ = -1;
  bool held_ = false;
};

// Under the guard of fd: announces fd as an open with mode, and takes it
// back unless the file's other opens can live with it. Returns 0, 32
// (sharing violation), or 5 when the description cannot carry a lock.
uint16_t ShareEnter(int fd, uint8_t mode, bool readOnlyFile);

// Whether an open with mode can live with no other open of the file.
bool ShareExcludesAll(uint8_t mode, bool readOnlyFile);

// Waits, until deadline, for fd to be the file's only open and claims it.
// Returns 0 (claimed), 32 when the deadline passed or a hang-up signal came
// first, or 5 when the description cannot wait in the queue.
uint16_t ShareQueue(int fd, std::chrono::steady_clock::time_point deadline);

// Whether any description other than fd holds the file open.
bool ShareInUse(int fd);

// Whether fd is still the file that hostPath names (it may have been
// removed or replaced since it was opened).
bool SameHostFile(int fd, const std::string& hostPath);

}  // namespace pc
