// The port interface: one table of port operations that a driver fills, the
// port record its open operation creates, the registry of open ports, and
// CommStatus, the status of the last serial or modem operation.
//
// Callers hold a SerialPort* from the open operation and call the entries of
// Driver() on it; they never know which driver is installed.
#pragma once
#include <array>
#include <cstdint>
#include <type_traits>

#include "pc/abi/uart.h"
#include "pc/memory.h"
#include "rtl/system.h"

namespace serial {

// The shadows of a port record are images of these registers.
namespace uart = pc::uart;

// Codes of CommStatus. A condition passed to ReportError is the code plus
// Status::Reported; CommStatus mod Status::Reported names the condition.
namespace Status {
constexpr uint16_t Success = 0;
constexpr uint16_t NoMemory = 8;
constexpr uint16_t NoFreeSlot = 2900;
constexpr uint16_t NoCharWaiting = 2922;  // left by GetChar/PeekChar after reporting NoChar
constexpr uint16_t WaitExpired = 2923;
constexpr uint16_t WaitAborted = 2926;
constexpr uint16_t NoFossil = 2950;
constexpr uint16_t FossilLineNotSet = 8900;
constexpr uint16_t BadBufferSize = 8901;
constexpr uint16_t FossilBadBaud = 8903;
constexpr uint16_t FossilNeedsRtsCts = 8904;
constexpr uint16_t NotInstalled = 8905;
constexpr uint16_t NoUart = 8906;
constexpr uint16_t FossilBadParity = 8907;
constexpr uint16_t Reported = 10000;
constexpr uint16_t Overrun = 12901;
constexpr uint16_t ParityError = 12902;
constexpr uint16_t FramingError = 12903;
constexpr uint16_t BufferFull = 12921;
constexpr uint16_t NoChar = 12922;
constexpr uint16_t TimedOut = 12923;
constexpr uint16_t StringIncomplete = 12924;
constexpr uint16_t StringTooLong = 12925;
constexpr uint16_t Aborted = 12926;
constexpr uint16_t NoModemCommand = 12931;
constexpr uint16_t BadFlowLevel = 18901;
constexpr uint16_t BadBaud = 18903;
constexpr uint16_t BadArgument = 18904;
constexpr uint16_t NotInspectable = 18910;
constexpr uint16_t NotWithFossil = 18911;
// 9940..9950 and 19940..19950 belong to the modem layer.
}  // namespace Status

// Bits of SerialPort::Options.
namespace PortOptions {
constexpr uint16_t PartialRead = 0x0001;     // ReadString may read an incomplete string
constexpr uint16_t KeepTerminator = 0x0002;  // a string read to a terminator keeps it
constexpr uint16_t Reserved = 0x0004;        // on by default, tested by nothing
constexpr uint16_t IgnoreCase = 0x0008;      // terminator sets and WaitForString
constexpr uint16_t RestoreOnClose = 0x0010;  // ClosePort restores the saved UART state
constexpr uint16_t DropOnClose = 0x0020;     // ClosePort writes 0 to modem control
constexpr uint16_t RaiseOnOpen = 0x0040;     // OpenPort raises DTR and RTS
constexpr uint16_t SecondPic = 0x1000;       // IRQ 8..15; kept by the driver
constexpr uint16_t FossilTransmitWait = 0x2000;
constexpr uint16_t FossilExactOutFree = 0x4000;
constexpr uint16_t FossilEmptyOneShort = 0x8000;
constexpr uint16_t UartDefault = 0x0077;
constexpr uint16_t FossilDefault = 0xA077;
}  // namespace PortOptions

// Bits of the options word of SetHardwareFlow.
namespace HardwareFlowOptions {
constexpr uint16_t HoldDtr = 0x01;   // hold the other side with DTR while the input is full
constexpr uint16_t HoldRts = 0x02;   // the same with RTS
constexpr uint16_t WatchDsr = 0x04;  // send only while DSR is high
constexpr uint16_t WatchCts = 0x08;  // send only while CTS is high
constexpr uint16_t DtrReleasedLow = 0x10;
constexpr uint16_t RtsReleasedLow = 0x20;
constexpr uint16_t DsrExpectedLow = 0x40;
constexpr uint16_t CtsExpectedLow = 0x80;
// The door's: RTS/CTS, all that the FOSSIL driver can do.
constexpr uint16_t RtsCts = HoldRts | WatchCts;
}  // namespace HardwareFlowOptions

// Bits of the options word of SetSoftwareFlow, kept in SerialPort::SoftFlowOptions.
namespace SoftwareFlowOptions {
constexpr uint8_t SendXoff = 0x01;  // send XOFF/XON for the input buffer
constexpr uint8_t ObeyXoff = 0x02;  // obey XOFF/XON from the other side
}  // namespace SoftwareFlowOptions

// UART registers and interrupt vector as found when a port was opened.
struct UartSavedState {
  uint8_t InterruptEnable = 0;
  uint8_t ModemControl = 0;
  uint8_t LineControl = 0;
  uint8_t DivisorLow = 0;
  uint8_t DivisorHigh = 0;
  uint8_t InterruptId = 0;  // read only on a 16550A: whether the FIFOs were on
  pc::FarPtr Vector;
};

struct SerialPort;
using CloseProcedure = void (*)(SerialPort*& port);
using ErrorProcedure = void (*)(void* data, uint16_t& code);
using AbortFunction = bool (*)();

// One open port. The UART interrupt handler shares the ring, count, shadow
// and flow fields with the foreground (see the UART driver).
struct SerialPort {
  uint16_t BaseAddress = 0;
  uint16_t Options = 0;
  uint16_t InSize = 0;
  uint16_t InCount = 0;
  uint16_t OutSize = 0;
  uint16_t OutCount = 0;
  uint16_t Overflows = 0;
  uint16_t SoftFullLevel = 0, SoftResumeLevel = 0;
  uint16_t HardFullLevel = 0, HardResumeLevel = 0;
  int32_t Baud = 0;
  uint8_t *InBuffer = nullptr, *InHead = nullptr, *InTail = nullptr, *InEnd = nullptr;
  uint8_t *OutBuffer = nullptr, *OutHead = nullptr, *OutTail = nullptr, *OutEnd = nullptr;
  uint8_t ComNumber = 0;
  uint8_t Vector = 0;
  uint8_t Irq = 0;
  uint8_t InterruptEnableShadow = 0;
  uint8_t RegistrySlot = 0;
  uint8_t InterruptSlot = 0;
  uint8_t ModemStatusShadow = 0;
  uint8_t ModemControlShadow = 0;
  uint8_t LineStatusShadow = 0;
  uint8_t LineControlShadow = 0;
  uint8_t SoftFlowOptions = 0;  // SoftwareFlowOptions bits
  bool XoffReceived = false;
  bool XoffSent = false;
  uint8_t XonChar = 17, XoffChar = 19;
  bool TransmitterIdle = true;
  bool BufferedTransmit = true;
  bool TransmitInterruptArmed = false;
  bool BufferInspectable = true;
  bool Is8250B = false;
  uint8_t Parity = 0, DataBits = 8, StopBits = 1;
  uint8_t TransmitHeld = 0;  // 0 not held, 1 hardware flow, 2 software flow
  uint8_t HardTxExpected = 0, HardTxWatched = 0;
  uint8_t HardRxReleased = 0, HardRxLines = 0;
  bool HardRxHeld = false;
  CloseProcedure CloseProc = nullptr;
  ErrorProcedure ErrorProc = nullptr;
  void* ErrorData = nullptr;
  AbortFunction AbortCheck = nullptr;
  UartSavedState SavedState;
};

// Parity codes of the line settings.
namespace Parity {
constexpr uint8_t None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4;
}

uint16_t GetCommStatus();
void SetCommStatus(uint16_t value);

// What an entry holds while no driver is installed: an operation that only
// sets NotInstalled and answers false or 0, of whatever type the entry has.
template <typename R, typename... A>
R NotInstalledOp(A...) {
  SetCommStatus(Status::NotInstalled);
  return R();
}
struct NotInstalledEntry {
  template <typename R, typename... A>
  using Operation = R (*)(A...);
  template <typename R, typename... A>
  constexpr operator Operation<R, A...>() const {
    return &NotInstalledOp<R, A...>;
  }
};
inline constexpr NotInstalledEntry kNotInstalled{};

// The 29 port operations, in their fixed order; the not-installed ones
// until a driver is installed (ReportError left empty).
struct PortDriver {
  void (*OpenPort)(SerialPort*& port, uint8_t comNumber, int32_t baud, uint8_t parity,
                   uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                   uint16_t options) = kNotInstalled;
  void (*OpenPortAsFound)(SerialPort*& port, uint8_t comNumber, uint16_t inSize,
                          uint16_t outSize) = kNotInstalled;
  void (*ClosePort)(SerialPort*& port) = kNotInstalled;
  void (*SetLine)(SerialPort& port, int32_t baud, uint8_t parity, uint8_t dataBits,
                  uint8_t stopBits) = kNotInstalled;
  void (*GetLine)(SerialPort& port, int32_t& baud, uint8_t& parity, uint8_t& dataBits,
                  uint8_t& stopBits, bool fromHardware) = kNotInstalled;
  void (*SetModemLines)(SerialPort& port, bool dtr, bool rts) = kNotInstalled;
  void (*GetModemLines)(SerialPort& port, bool& dtr, bool& rts) = kNotInstalled;
  void (*GetChar)(SerialPort& port, uint8_t& ch) = kNotInstalled;
  void (*PeekChar)(SerialPort& port, uint8_t& ch, uint16_t position) = kNotInstalled;
  void (*PutChar)(SerialPort& port, uint8_t ch) = kNotInstalled;
  void (*KickTransmitter)(SerialPort& port) = kNotInstalled;
  bool (*CharReady)(SerialPort& port) = kNotInstalled;
  bool (*TransmitReady)(SerialPort& port) = kNotInstalled;
  void (*SendBreak)(SerialPort& port) = kNotInstalled;
  void (*ResumePort)(SerialPort& port, bool installHandler) = kNotInstalled;
  void (*SuspendPort)(SerialPort& port, bool restoreVector) = kNotInstalled;
  void (*SavePortState)(SerialPort& port, UartSavedState& state) = kNotInstalled;
  void (*RestorePortState)(SerialPort& port, const UartSavedState& state) = kNotInstalled;
  void (*ReportError)(SerialPort& port, uint16_t code) = nullptr;
  uint8_t (*LineStatus)(SerialPort& port) = kNotInstalled;
  uint8_t (*ModemStatus)(SerialPort& port) = kNotInstalled;
  void (*SetHardwareFlow)(SerialPort& port, bool enable, uint16_t fullLevel, uint16_t resumeLevel,
                          uint16_t options) = kNotInstalled;
  uint8_t (*HardwareFlowState)(SerialPort& port) = kNotInstalled;
  void (*SetSoftwareFlow)(SerialPort& port, bool enable, uint16_t fullLevel, uint16_t resumeLevel,
                          uint16_t options) = kNotInstalled;
  uint8_t (*SoftwareFlowState)(SerialPort& port) = kNotInstalled;
  void (*SetFlowChars)(SerialPort& port, uint8_t xonChar, uint8_t xoffChar,
                       bool resume) = kNotInstalled;
  void (*BufferStatus)(SerialPort& port, uint16_t& inFree, uint16_t& outFree, uint16_t& inUsed,
                       uint16_t& outUsed) = kNotInstalled;
  void (*FlushBuffers)(SerialPort& port, bool input, bool output) = kNotInstalled;
  void (*SetUartAddress)(uint8_t comNumber, uint16_t base, uint8_t irq,
                         uint8_t vector) = kNotInstalled;
};

// The ReportError entry of both drivers: stores the code, then calls the
// port's error hook unless it is the do-nothing one the open operations set.
void ReportError(SerialPort& port, uint16_t code);

// The 28 entries a driver fills, by name: all of the table but ReportError,
// which both drivers share.
#define SERIAL_DRIVER_OPERATIONS(X) \
  X(OpenPort)                       \
  X(OpenPortAsFound)                \
  X(ClosePort)                      \
  X(SetLine)                        \
  X(GetLine)                        \
  X(SetModemLines)                  \
  X(GetModemLines)                  \
  X(GetChar)                        \
  X(PeekChar)                       \
  X(PutChar)                        \
  X(KickTransmitter)                \
  X(CharReady)                      \
  X(TransmitReady)                  \
  X(SendBreak)                      \
  X(ResumePort)                     \
  X(SuspendPort)                    \
  X(SavePortState)                  \
  X(RestorePortState)               \
  X(LineStatus)                     \
  X(ModemStatus)                    \
  X(SetHardwareFlow)                \
  X(HardwareFlowState)              \
  X(SetSoftwareFlow)                \
  X(SoftwareFlowState)              \
  X(SetFlowChars)                   \
  X(BufferStatus)                   \
  X(FlushBuffers)                   \
  X(SetUartAddress)

// Declares a driver's operation of that name with its entry's own type.
#define SERIAL_DECLARE_OPERATION(name) \
  static std::remove_pointer_t<decltype(PortDriver::name)> name;

// A driver's table: its operations by their names in Ops, and the shared
// ReportError.
template <typename Ops>
constexpr PortDriver DriverOf() {
  PortDriver driver;
#define SERIAL_FILL_OPERATION(name) driver.name = &Ops::name;
  SERIAL_DRIVER_OPERATIONS(SERIAL_FILL_OPERATION)
#undef SERIAL_FILL_OPERATION
  driver.ReportError = &ReportError;
  return driver;
}

// Registry slots 1..36: the UART driver uses 1..8, the FOSSIL driver 9..36.
constexpr uint8_t kRegistrySlots = 36;
constexpr uint8_t kLastUartSlot = 8;

struct PortInterface {
  uint16_t CommStatus = 0;
  PortDriver Driver{};
  std::array<SerialPort*, kRegistrySlots + 1> PortRegistry{};  // index 0 unused
  rtl::ExitProcedure previousExit = nullptr;
};
PortInterface& Ports();
inline PortDriver& Driver() {
  return Ports().Driver;
}

// Start-up routine: the not-installed operations in every entry (ReportError
// left empty), an empty registry, ClosePortsAtExit chained into the exit chain.
void StartPortInterface();

// The not-installed operations in every entry but ReportError, left empty.
void FillNotInstalled(PortDriver& driver);

// The hooks the open operations install.
void IgnoreError(void* data, uint16_t& code);
bool NeverAbort();

// Lowest free registry slot in first..last, or 0 when all are taken.
uint8_t FreeRegistrySlot(uint8_t first, uint8_t last);

// The exit procedure: closes every port still open through its own close.
void ClosePortsAtExit();

}  // namespace serial
