// A resident FOSSIL driver on int 14h (interface revision 5) for the COM
// ports that have a line: it takes a port over when asked to initialise it,
// runs the UART from its own interrupt handler with buffers of its own and
// flow control, and passes every call for another port on to the BIOS.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

class Machine;
class Uart;

namespace FossilFn {
constexpr uint8_t SetLine = 0x00;
constexpr uint8_t Transmit = 0x01;  // waits for room
constexpr uint8_t Receive = 0x02;   // waits for a byte
constexpr uint8_t Status = 0x03;
constexpr uint8_t Init = 0x04;
constexpr uint8_t Deinit = 0x05;
constexpr uint8_t Dtr = 0x06;
constexpr uint8_t TimerInfo = 0x07;
constexpr uint8_t FlushOutput = 0x08;  // waits until everything is sent
constexpr uint8_t PurgeOutput = 0x09;
constexpr uint8_t PurgeInput = 0x0A;
constexpr uint8_t TransmitNoWait = 0x0B;
constexpr uint8_t PeekInput = 0x0C;
constexpr uint8_t PeekKey = 0x0D;
constexpr uint8_t ReadKey = 0x0E;
constexpr uint8_t FlowControl = 0x0F;
constexpr uint8_t BreakCheck = 0x10;
constexpr uint8_t SetCursor = 0x11;
constexpr uint8_t GetCursor = 0x12;
constexpr uint8_t AnsiWrite = 0x13;
constexpr uint8_t BiosWrite = 0x15;
constexpr uint8_t ReadBlock = 0x18;
constexpr uint8_t WriteBlock = 0x19;
constexpr uint8_t Break = 0x1A;
constexpr uint8_t DriverInfo = 0x1B;
constexpr uint8_t Highest = DriverInfo;
}  // namespace FossilFn

constexpr uint16_t kFossilSignature = 0x1954;  // AX after init; also at the entry + 6
constexpr uint8_t kFossilRevision = 5;
constexpr uint16_t kFossilNoPort = 0x00FF;     // DX of an init that takes no port
constexpr uint16_t kFossilCtrlCFlag = 0x4F50;  // BX of an init that gives ES:CX a ^C counter

// The status word of functions 00h, 01h and 03h.
namespace FossilStatus {
constexpr uint16_t InputReady = 0x0100;
constexpr uint16_t InputOverrun = 0x0200;
constexpr uint16_t OutputRoom = 0x2000;
constexpr uint16_t OutputEmpty = 0x4000;
constexpr uint16_t AlwaysSet = 0x0008;
constexpr uint16_t ModemLines = 0x00F0;  // CTS, DSR, RI, DCD as the UART shows them
constexpr uint16_t Carrier = 0x0080;
}  // namespace FossilStatus

// AL of function 0Fh.
namespace FossilFlow {
constexpr uint8_t ObeyXoff = 0x01;  // hold output on a received XOFF
constexpr uint8_t CtsRts = 0x02;    // hold output while CTS is low; drop RTS when full
constexpr uint8_t SendXoff = 0x08;  // send XOFF when the input is nearly full
constexpr uint8_t Known = ObeyXoff | CtsRts | SendXoff;
}  // namespace FossilFlow

// The record of function 1Bh.
namespace FossilInfo {
constexpr uint16_t Size = 0;      // word: bytes in the record
constexpr uint16_t Major = 2;     // byte: interface revision
constexpr uint16_t Minor = 3;     // byte: driver revision
constexpr uint16_t Ident = 4;     // far pointer to the driver's name, ASCIIZ
constexpr uint16_t InSize = 8;    // word
constexpr uint16_t InFree = 10;   // word
constexpr uint16_t OutSize = 12;  // word
constexpr uint16_t OutFree = 14;  // word
constexpr uint16_t Columns = 16;  // byte
constexpr uint16_t Rows = 17;     // byte
constexpr uint16_t Rate = 18;     // byte: line settings as in function 00h
constexpr uint16_t Length = 19;
}  // namespace FossilInfo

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
