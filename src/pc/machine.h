// The emulated PC: one per process, booted from a MachineConfig.
//
// Everything above pc/ reaches the machine through the free functions of
// cpu.h (memory, software interrupts, the interrupt flag, port I/O), the
// services behind the software interrupts, and the few back doors of
// native.h; only the programs' start boots it and wires it.
#pragma once
#include <poll.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/activity_line.h"
#include "pc/config.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/poll_source.h"

namespace pc {

class Interrupts;
class Clock;
class Keyboard;
class Video;
class Speaker;
class Dos;
class PortBus;
class HostConsole;
class Pics;
class Uart;
class Fossil;
class Ems;
class Xms;
struct HostBackends;

// The machine is every device's activity line: what it is told decides how
// the program's idle calls go.
class Machine final : public ActivityLine {
 public:
  explicit Machine(const MachineConfig& config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& Config() const { return config_; }
  Memory& Mem() { return *memory_; }
  Interrupts& Ints() { return *interrupts_; }
  Clock& Clk() { return *clock_; }
  Keyboard& Kbd() { return *keyboard_; }
  Video& Vid() { return *video_; }
  Speaker& Spk() { return *speaker_; }
  Dos& DosServices() { return *dos_; }
  PortBus& Ports() { return *ports_; }
  HostConsole& Console() { return *console_; }
  Pics& Pic() { return *pics_; }
  // The UART of COMn (index 0..7), or none when DOORPC_COMn is none.
  Uart* Com(int index) { return uarts_[index].get(); }

  void AddPollSource(PollSource* source);
  void RemovePollSource(PollSource* source);

  // A delivery point: devices take in host input, pending IRQs are delivered.
  // Most delivery points find every source quiet: that costs a test.
  void Service() {
    if (busySources_ > 0 || --quietPumpsIn_ == 0) PumpSources();
    if (interrupts_->Deliver()) Changed();
  }
  static constexpr int kQuietPumpEvery = 256;
  // The multitasker idle call. While the program has work in hand (see
  // Changed) it returns at once; otherwise it blocks in poll(2) until
  // something can change what the program sees: host input, a signal, a
  // source's deadline, deadlineUs, or a second after the program last read
  // the clock. With a virtual clock the clock moves on instead.
  void Idle(int64_t deadlineUs = INT64_MAX);
  // A timed wait inside a BIOS service: sleeps as an idle call does, but
  // leaves the awake calls for the program's own idle calls, as what came
  // meanwhile is still work in its hands when the wait ends.
  void Wait(int64_t deadlineUs);
  // Something the program may act on has changed: an interrupt was
  // delivered, a key or a byte arrived, output was given. A program releases
  // its time slice more than once before it acts on what it found, so the
  // next few idle calls return at once.
  void Changed() override { awakeCalls_ = std::max(awakeCalls_, kAwakeCalls); }
  // The program took a key or a byte in. It may have taken many at once into
  // a buffer of its own, which the machine cannot see, and handles one per
  // pass: each keeps it awake for as long as a single change does.
  void InputTaken() override { awakeCalls_ = std::min(awakeCalls_ + kAwakeCalls, kMaxAwakeCalls); }
  // A host program runs in the machine's place (EXEC), and nothing is pumped
  // until it ends: what the program and the resident FOSSIL sent goes out
  // to the host first, as far as the host takes it at once.
  void HostProgramStarts();
  // It has ended: each source learns that the machine stood still.
  void HostProgramEnded();
  // Idle calls that slept (for tests and benchmarks).
  uint64_t Sleeps() const { return sleeps_; }

 private:
  friend Machine& Boot(const MachineConfig& config, const HostBackends& backends);
  friend void PowerOff();
  // Two passes of a wait loop (a door releases its slice twice a pass):
  // with fewer, the release after a change sleeps in ppoll before the door
  // acts on what it found, and the key waits for the next input or deadline.
  static constexpr int kAwakeCalls = 4;
  // A 64 KB buffer's worth of bytes taken in (the most a DOS program holds
  // in one segment): a lower cap lets the machine sleep while the program
  // still works through input it took, a higher one keeps a flood of input
  // spinning the processor long after the program is done with it.
  static constexpr int kMaxAwakeCalls = 1 << 18;
  // Pumps the sources that are not quiet, or all of them on every
  // kQuietPumpEvery-th call and with all.
  void PumpSources(bool all = false);
  void BeforeSleep();
  // Moves on what the resident FOSSIL and the UARTs still have to send to a
  // line that is up; true while anything is left.
  bool SerialOutputLeft();
  void SendSerialOutputLeft();
  void Sleep(int64_t deadlineUs);

  MachineConfig config_;
  std::unique_ptr<Memory> memory_;
  std::unique_ptr<Interrupts> interrupts_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Video> video_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<PortBus> ports_;
  std::unique_ptr<HostConsole> console_;
  std::vector<PollSource*> sources_;
  std::vector<pollfd> pollFds_;      // the sleep's, beside
  std::vector<PollSource*> polled_;  // their sources
  int busySources_ = 0;
  int quietPumpsIn_ = kQuietPumpEvery;
  int awakeCalls_ = 0;
  uint64_t sleeps_ = 0;
  bool hangUpSeen_ = false;
  std::unique_ptr<Fossil> fossil_;  // resident with DOORPC_FOSSIL=on
  std::unique_ptr<Ems> ems_;        // none with DOORPC_EMS=0
  std::unique_ptr<Xms> xms_;        // none with DOORPC_XMS=0
  // Last, so that they go first: the UARTs leave the port bus and the sources.
  std::unique_ptr<Pics> pics_;
  std::array<std::unique_ptr<Uart>, 8> uarts_;
};

// Boots a fresh machine (replacing any earlier one) and returns it, its
// console and lines made by the host backends the program wires in.
Machine& Boot(const MachineConfig& config, const HostBackends& backends);
// The device models alone: the headless console and idle lines.
Machine& Boot(const MachineConfig& config);
// Stops the host console (the terminal is given back) and drops the machine.
void PowerOff();

namespace detail {
extern std::unique_ptr<Machine> theMachine;
}  // namespace detail
// Every delivery point asks for it, so it is inline.
inline Machine& TheMachine() {
  assert(detail::theMachine && "the machine is not booted");
  return *detail::theMachine;
}

}  // namespace pc
