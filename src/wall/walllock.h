// One node at a time changes the wall. A node that is about to write holds
// SCRAWLER.LCK open with deny all from the re-read of the wall through the
// replacement of the wall file; another node waits for it. DOS lets nobody
// remove or rename a file that is open, so the claim lives on a file of its
// own, and like every DOS sharing claim it ends with the process that held
// it, however that process ends.
#pragma once
#include <cstdint>
#include <functional>

#include "rtl/files.h"

namespace wall {

inline constexpr char kLockFile[] = "SCRAWLER.LCK";

class WallLock {
 public:
  WallLock() = default;
  ~WallLock();
  WallLock(const WallLock&) = delete;
  WallLock& operator=(const WallLock&) = delete;

  // Waits while another node holds the wall, for a bounded time. Returns 0,
  // or the DOS error of the last attempt (32 when the wait ran out, 5 when
  // no lock file can be made or used here).
  uint16_t Take();
  // Takes the wall only if no other node holds it now; never waits.
  uint16_t TryTake();

 private:
  uint16_t Claim(bool wait);
  uint16_t Attempt();

  rtl::FileRec file_;
  bool held_ = false;
};

// Runs a DOS step again while another node is in its way (sharing
// violation), a little later each time, for a bounded time. Returns the
// step's last code.
uint16_t RetryWhileShared(const std::function<uint16_t()>& step);

}  // namespace wall
