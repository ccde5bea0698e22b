// An 8250-family UART on the port bus, as the data sheets describe it, with
// its serial connector wired to a SerialLine.
#pragma once
#include <cstdint>
#include <memory>

#include "pc/abi/uart.h"
#include "pc/activity_line.h"
#include "pc/caller_terminal.h"
#include "pc/pic.h"
#include "pc/poll_source.h"
#include "pc/portbus.h"
#include "pc/uart_fifo.h"

namespace pc {

class Clock;

enum class UartType { U8250B, U16450, U16550, U16550A };

// What the UART's connector is wired to: a caller on a socket, a pty, a
// real serial device, a test script. The UART pulls received characters and
// pushes sent ones; the line does its host I/O in Pump, without blocking.
class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // The next received character and its errors (uart::Lsr::CharErrors), if the
  // other side has one to send now.
  virtual bool Take(uint8_t& byte, uint8_t& errors) = 0;
  // Whether Take would give a character now (without taking it).
  virtual bool Pending() const = 0;
  virtual void Transmit(uint8_t byte) = 0;
  virtual void SetBreak(bool on) { (void)on; }
  virtual void SetModemControl(bool dtr, bool rts) = 0;
  // The programmed speed and line control (word length, stop bits, parity).
  virtual void SetFormat(uint32_t baud, uint8_t lineControl) {
    (void)baud;
    (void)lineControl;
  }
  // The levels of CTS, DSR, RI and DCD (Msr bits).
  virtual uint8_t ModemLines() const = 0;

  virtual int PollFd() const { return -1; }
  virtual int64_t DeadlineUs() const { return INT64_MAX; }
  virtual void Pump(int64_t nowUs) { (void)nowUs; }
  // Pushes out what is queued for the host before the machine waits.
  virtual void Flush() {}
  // What the caller's terminal told the line of itself, so far.
  virtual CallerTerminal Terminal() const { return {}; }

  // A line whose received characters (Pending) and modem lines change only
  // within its own calls may count those changes: its UART then looks at
  // them only when the count moved, not at every delivery point. Other lines
  // (a test's script, changed from outside) are looked at every time.
  bool CountsChanges() const { return countsChanges_; }
  uint64_t Changes() const { return changes_; }

 protected:
  void CountChanges() { countsChanges_ = true; }
  void Changed() { ++changes_; }

 private:
  bool countsChanges_ = false;
  uint64_t changes_ = 0;
};

struct UartOptions {
  UartType type = UartType::U16550A;
  bool pace = false;  // characters take their time at the programmed speed
};

class Uart : public PortDevice, public PollSource {
 public:
  static constexpr int kFifoSize = 16;
  // Host input is looked at once per this much machine time at most (and a
  // few delivery points later while nothing is on the wire), and whenever
  // the idle call finds the line readable. Looked at on every register
  // access, a door polling its LSR makes a system call per poll; far less
  // often, a busy door's key echoes come late.
  static constexpr int64_t kHostPollUs = 1000;

  // Its pins: the port bus at base, the time, the interrupt output (OUT2-gated;
  // irqOut is told every change of it) and the activity line. The machine
  // pumps it as a PollSource.
  Uart(PortBus& bus, Clock& clock, uint16_t base, const UartOptions& options, IrqWire irqOut,
       ActivityLine& activity);
  ~Uart() override;

  // Power-on: the master reset values of the data sheet.
  void Reset();
  void Connect(std::unique_ptr<SerialLine> line);
  SerialLine* Line() { return line_.get(); }
  uint16_t Base() const { return base_; }
  UartType Type() const { return options_.type; }

  // A character arriving on the wire now (overruns when there is no room).
  void Receive(uint8_t byte, uint8_t errors);

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  uint8_t Read(uint8_t offset);
  void Write(uint8_t offset, uint8_t value);

  // Whether a line with carrier is connected.
  bool LineUp() const;
  // Whether the FIFO or the shift register still holds output for a line
  // that is up.
  bool OutputLeft() const;

  int PollFd() const override;
  int64_t DeadlineUs() const override;
  void Pump() override;
  void Readable() override {
    hostDue_ = true;
    SetQuiet(false);
  }
  void BeforeWait() override;
  void Resumed() override;

  uint32_t Divisor() const { return divisor_; }
  uint8_t LineControl() const { return lcr_; }
  uint8_t ModemControl() const { return mcr_; }

 private:
  struct RxChar {
    uint8_t byte, errors;
  };
  // Kept with FCR: nearly every register access asks.
  bool FifoMode() const { return fifoMode_; }
  bool Loopback() const { return mcr_ & uart::Mcr::Loop; }
  int RxTrigger() const;
  int64_t CharTimeUs() const;
  bool ReceiverHasRoom() const;
  // Overrun, and the errors of the character at the top of the receiver.
  uint8_t ReceiveErrors() const;
  uint8_t LineStatusValue() const;
  uint8_t Identify() const;
  // Whether Identify names a cause.
  bool InterruptPending() const;
  uint8_t ReadData();
  void WriteData(uint8_t value);
  void WriteFifoControl(uint8_t value);
  void WriteLineControl(uint8_t value);
  void WriteModemControl(uint8_t value);
  void StartNextCharacter(int64_t now);
  void FinishCharacter();
  void FeedReceiver(int64_t now);
  void UpdateTimeout(int64_t now);
  // True when a line changed.
  bool UpdateModemInputs();
  void SendFormat();
  // Whether a pump could change anything, then the interrupt output.
  void UpdateInterrupt();
  // The one place that decides the interrupt output.
  void UpdateLevel();
  bool ReceiveTimerRunning() const;
  // Unpaced, nothing waiting on the wire and no FIFO timeout to come: a pump
  // without host input has nothing to feed the receiver.
  bool ReceiverSettled() const;
  // A line that counts its changes, had nothing for the receiver at the last
  // look and has not changed since: only its host can be due, by the time.
  bool LineSettled() const;
  // Notes what the line's changes are now, after a look at it.
  void NoteLineSeen();
  int64_t Now() const;
  // Out of the way of the accesses, which pay only the test of the category.
  [[gnu::cold, gnu::noinline]] void TraceAccess(uint8_t offset, bool read, uint8_t value) const;

  PortBus& bus_;
  Clock& clock_;
  uint16_t base_;
  UartOptions options_;
  IrqWire irqOut_;
  ActivityLine& activity_;
  std::unique_ptr<SerialLine> line_;

  uint16_t divisor_ = 12;
  uint8_t ier_ = 0, fcr_ = 0, lcr_ = 0, mcr_ = 0, scratch_ = 0;
  bool fifoMode_ = false;  // a 16550A with its FIFOs enabled
  uint8_t msrLines_ = 0, msrDeltas_ = 0;
  uint8_t lsrErrors_ = 0;  // overrun, and the errors of bytes already taken (no FIFO)
  uint8_t rbr_ = 0;
  bool dataReady_ = false;
  UartFifo<RxChar, kFifoSize> rxFifo_;
  UartFifo<uint8_t, kFifoSize> txQueue_;  // transmit holding register or FIFO
  bool shifting_ = false;                 // a character is in the transmit shift register
  uint8_t shiftByte_ = 0;
  int64_t shiftDoneUs_ = 0;
  bool thrPending_ = false;
  bool timeoutPending_ = false;
  int64_t lastRxActivityUs_ = 0;
  int64_t nextRxUs_ = 0;
  bool wireWaiting_ = false;  // the unpaced wire has more for the receiver
  bool irqLevel_ = false;
  bool hostDue_ = true;
  int64_t nextHostUs_ = 0;
  static constexpr unsigned kClockEvery = 16;
  unsigned settledPumps_ = 0;  // pumps with nothing on the wire
  bool lineSettled_ = false;
  uint64_t lineChangesSeen_ = 0;
};

}  // namespace pc
