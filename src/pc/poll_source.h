// What the machine pumps at its delivery points and waits on when the
// program idles.
#pragma once
#include <cstdint>

namespace pc {

// Something on the host that the machine takes input from: the terminal, a
// line backend. Pump() takes in what has arrived without blocking.
class PollSource {
 public:
  virtual ~PollSource() = default;
  virtual int PollFd() const = 0;  // -1: nothing to wait on
  virtual void Pump() = 0;
  // The machine time (Clock::NowUs) at which this source next needs a Pump
  // without input, for paced output or timed scripts; INT64_MAX for never.
  virtual int64_t DeadlineUs() const { return INT64_MAX; }
  // The program gave its time slice away: push out what is queued for the host.
  virtual void BeforeWait() {}
  // The idle call found PollFd readable: the next Pump should look.
  virtual void Readable() {}
  // The machine stood still while a host program ran in its place: what the
  // host delivered meanwhile came in its own time, not the program's.
  virtual void Resumed() {}
  // A quiet source has nothing that a Pump could move on now (nothing in
  // flight, no input to look at): delivery points skip it without a call, so
  // that idle devices cost nothing per byte the program handles. A quiet
  // source that watches the time (a line's host due once a millisecond) is
  // still pumped every kQuietPumpEvery delivery points, and after each sleep.
  bool Quiet() const { return quiet_; }

 protected:
  void SetQuiet(bool quiet) {
    if (quiet == quiet_) return;
    quiet_ = quiet;
    if (busy_) *busy_ += quiet ? -1 : 1;
  }

 private:
  friend class Machine;
  bool quiet_ = false;
  int* busy_ = nullptr;  // the machine's count of sources that are not quiet
};

}  // namespace pc
