#include "door/portstartup.h"

#include "console/textutil.h"
#include "door/doorinit.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "modem/modem.h"
#include "pc/abi/pic.h"
#include "rtl/files.h"
#include "rtl/system.h"
#include "serial/fossil.h"
#include "serial/port.h"
#include "serial/portio.h"
#include "serial/uart.h"

namespace door {

namespace {
constexpr uint16_t kBufferSize = 5000;  // input and output
constexpr uint8_t kFifoTrigger = 8;
// Hold the caller with RTS at 4000 waiting bytes, let go at 500; send only
// while CTS is up.
constexpr uint16_t kFlowFull = 4000;
constexpr uint16_t kFlowResume = 500;
// The FOSSIL's transmit-with-wait and its one-short free count.
constexpr uint16_t kFossilOptions =
    serial::PortOptions::FossilTransmitWait | serial::PortOptions::FossilEmptyOneShort;
constexpr uint8_t kBel = 7;
constexpr uint16_t kExitCodes = 256;  // an exit code is a byte

void OpenFailed() {
  StartupError(static_cast<uint8_t>(serial::GetCommStatus() % kExitCodes),
               "Failed to open port...");
}

// The board's address override (PortBase and PortIrq both set), then the
// FIFOs switched on if the board left them off.
void PrepareUart(uint8_t comNumber) {
  const BoardConfig& config = Host().boardConfig;
  const uint16_t base = config.Get(BoardConfig::PortBase);
  const uint8_t irq = config.Get(BoardConfig::PortIrq);
  if (base != 0 && irq != 0 && VectorOfIrq(irq) != 0) {
    serial::Driver().SetUartAddress(comNumber, base, irq, VectorOfIrq(irq));
  }
  if (comNumber >= serial::kUartComs) return;  // no address: the open reports it
  const uint16_t address = serial::UartDriver().Base[comNumber];
  serial::DetectUart(address, false);
  if (!serial::FifoEnabled(address)) serial::SetFifo(address, true, kFifoTrigger);
}
}  // namespace

uint8_t VectorOfIrq(uint8_t irq) {
  return irq >= 2 && irq <= 15 ? pc::pic::VectorOfIrq(irq) : 0;
}

void OpenDoorPort() {
  serial::SerialPort*& port = Run().port;
  const DoorOptions& options = Options();
  port = nullptr;
  const bool fossil = Host().doorInfo.Get(DoorInfo::CommDriver) == kFossilCommDriver;
  if (fossil) {
    serial::InstallFossilDriver();
  } else {
    serial::InstallUartDriver();
  }
  // CarrierCheck is on here unless "-C" cleared it: the switches are the
  // only thing that touched it before remote mode was chosen.
  const uint8_t comNumber = static_cast<uint8_t>(Host().doorInfo.Get(DoorInfo::ComPort) - 1);
  if (!fossil) PrepareUart(comNumber);
  serial::Driver().OpenPortAsFound(port, comNumber, kBufferSize, kBufferSize);
  if (serial::GetCommStatus() != serial::Status::Success || port == nullptr) OpenFailed();
  if (options.CarrierCheck && !serial::CarrierDetect(*port))
    StartupError(ExitCode::NoCarrier, "No carrier...");
  if (fossil) serial::SetPortOptions(*port, kFossilOptions);
  serial::SetDTR(*port, true);
  serial::SetRTS(*port, true);
  serial::HardwareFlowOn(*port, kFlowFull, kFlowResume, serial::HardwareFlowOptions::RtsCts);
  modem::NewModem(Run().modem, port);
  // Closing the port at exit must leave DTR up: the board keeps the caller.
  if (serial::PortOptionsSet(*port, serial::PortOptions::DropOnClose)) {
    serial::ClearPortOptions(*port, serial::PortOptions::DropOnClose);
  }
}

void StartupError(uint8_t exitCode, const rtl::PString& message) {
  rtl::TextRec& out = rtl::Output();
  rtl::WriteLn(out);
  rtl::WriteLn(out, message + rtl::PString::Of(kBel));
  rtl::WriteLn(out, "Error code: " + console::IntToText(exitCode, 0));
  rtl::Halt(exitCode);
}

}  // namespace door
