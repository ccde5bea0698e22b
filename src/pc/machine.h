// The emulated PC: one per process, booted from a MachineConfig.
//
// Everything above pc/ reaches the machine through the free functions of
// cpu.h (memory, software interrupts, the interrupt flag, port I/O) and the
// device classes' own interfaces.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/config.h"
#include "pc/memory.h"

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
  // The idle call is about to wait: push out what is queued for the host.
  virtual void BeforeWait() {}
  // The idle call found PollFd readable: the next Pump should look.
  virtual void Readable() {}
};

class Machine {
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
  void Service();
  // The multitasker idle call: blocks in poll(2) until host input arrives or a
  // short timeout passes (with a virtual clock, the clock moves on instead),
  // never past deadlineUs of machine time.
  void Idle(int64_t deadlineUs = INT64_MAX);
  // The program took input or gave output: it has work in hand, so the next
  // idle calls return at once instead of sleeping.
  void NoteActivity() { idleStreak_ = 0; }
  // A received byte was read from a UART: an interrupt handler takes it into
  // the program's own buffer in one pass of a key wait, and the program reads
  // it from there in the next, so that pass's two idle calls stay busy too.
  void NoteLineInput() { idleStreak_ = -2; }

 private:
  friend Machine& Boot(const MachineConfig& config);
  friend void PowerOff();
  void PumpSources();
  // Moves on what the resident FOSSIL and the UARTs still have to send to a
  // line that is up; true while anything is left.
  bool SerialOutputLeft();
  void SendSerialOutputLeft();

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
  int idleStreak_ = 0;
  std::unique_ptr<Fossil> fossil_;  // resident with DOORPC_FOSSIL=on
  std::unique_ptr<Ems> ems_;        // none with DOORPC_EMS=0
  std::unique_ptr<Xms> xms_;        // none with DOORPC_XMS=0
  // Last, so that they go first: the UARTs leave the port bus and the sources.
  std::unique_ptr<Pics> pics_;
  std::array<std::unique_ptr<Uart>, 8> uarts_;
};

// Boots a fresh machine (replacing any earlier one) and returns it.
Machine& Boot(const MachineConfig& config);
// Stops the host console (the terminal is given back) and drops the machine.
void PowerOff();
bool IsBooted();
Machine& TheMachine();

}  // namespace pc
