// A resident FOSSIL driver on int 14h (interface revision 5) for the COM
// ports that have a line: it takes a port over when asked to initialise it,
// runs the UART from its own interrupt handler with buffers of its own and
// flow control, and passes every call for another port on to the BIOS.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "pc/abi/fossil.h"
#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

class Machine;
class Uart;

class Fossil {
 public:
  static constexpr uint16_t kInSize = 2048;
  static constexpr uint16_t kOutSize = 1024;
  static constexpr uint8_t kXon = 0x11, kXoff = 0x13;

  // Goes resident: takes int 14h, keeping the service it found for the
  // calls it does not answer.
  explicit Fossil(Machine& machine);
  ~Fossil();
  Fossil(const Fossil&) = delete;
  Fossil& operator=(const Fossil&) = delete;

  void Call(Regs& r);
  // At power-off: hands what the output buffers hold to the UARTs as they
  // have room, past any flow control, for lines that are up; true while
  // anything is left.
  bool PushOut();

 private:
  // A ring of size bytes (one slot more kept open tells full from empty).
  class Ring {
   public:
    explicit Ring(uint16_t size) : size_(size + 1), bytes_(new uint8_t[size + 1]) {}
    uint16_t Count() const { return static_cast<uint16_t>((head_ + size_ - tail_) % size_); }
    uint16_t Free() const { return static_cast<uint16_t>(size_ - 1 - Count()); }
    bool Empty() const { return head_ == tail_; }
    void Put(uint8_t b);
    uint8_t Front() const { return bytes_[tail_]; }
    uint8_t Take();
    void Clear() { head_ = tail_ = 0; }

   private:
    uint16_t size_, head_ = 0, tail_ = 0;
    std::unique_ptr<uint8_t[]> bytes_;
  };

  struct Port {
    Ring in{kInSize}, out{kOutSize};
    bool active = false;
    Uart* uart = nullptr;
    uint16_t base = 0;
    uint8_t irq = 0;
    bool fifo = false;
    bool overrun = false;
    uint8_t flow = 0;
    bool xoffReceived = false;
    bool xoffSent = false;
    bool rtsHeld = false;
    uint8_t flowCharDue = 0;  // XON or XOFF to send before the next byte; 0 none
    bool transmitStopped = false;
    bool breakCheck = false, breakSeen = false;
    bool hasCtrlCFlag = false;
    FarPtr ctrlCFlag;
  };
  struct IrqHook {
    int users = 0;
    FarPtr saved;
    bool wasMasked = false;
    FarPtr handler;
  };

  Port* Served(uint16_t dx);
  void PassOn(Regs& r);
  void ServePort(Port& p, Regs& r);
  void Init(Port& p, uint16_t dx, Regs& r);
  void Deinit(Port& p);
  void HookIrq(uint8_t irq);
  void UnhookIrq(uint8_t irq);
  void Interrupt(uint8_t irq, Regs& r);
  bool ServiceUart(Port& p);
  void Received(Port& p, uint8_t byte);
  void Transmitter(Port& p);
  void Consumed(Port& p);
  void SetRts(Port& p, bool on);
  void SetLine(Port& p, uint8_t settings);
  uint8_t LineSettings(Port& p);
  uint16_t Status(Port& p);
  void FillInfo(Port* p, Regs& r);
  void ServeConsole(Regs& r);
  uint8_t In(Port& p, uint8_t reg);
  void Out(Port& p, uint8_t reg, uint8_t value);

  Machine& machine_;
  FarPtr entry_;
  FarPtr previous_;
  std::array<Port, 8> ports_;
  std::array<IrqHook, 16> hooks_;
};

}  // namespace pc
