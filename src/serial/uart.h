// The interrupt-driven UART driver: 8250-family UARTs at their I/O ports,
// buffered both ways, hardware and software flow control. It fills the port
// operations (InstallUartDriver) and serves up to eight open ports.
#pragma once
#include <array>
#include <cstdint>

#include "pc/abi/com.h"
#include "pc/memory.h"
#include "rtl/pstring.h"
#include "rtl/system.h"
#include "serial/port.h"

namespace serial {

constexpr int kUartComs = pc::com::kPorts;
constexpr uint16_t kMinBufferSize = 10;
constexpr uint16_t kMaxBufferSize = 65521;

// Results of DetectUart.
namespace UartKind {
constexpr uint8_t None = 0, U8250B = 1, U16450 = 2, U16550 = 3, U16550A = 4;
}

// How COM3 and COM4 find their addresses when they are opened.
namespace AddressRule {
constexpr uint8_t Ps2 = 0, Isa = 1, ByMachine = 2, AsSet = 3;
}

struct UartDriverState {
  std::array<uint16_t, kUartComs> Base{};
  std::array<uint8_t, kUartComs> Irq{};
  std::array<uint8_t, kUartComs> Vector{};
  uint8_t ComAddressRule = AddressRule::ByMachine;
  std::array<bool, kLastUartSlot + 1> interruptSlots{};  // 1..8 taken
  std::array<pc::FarPtr, kLastUartSlot + 1> entries{};   // the interrupt entry of each slot
  rtl::ExitProcedure previousExit = nullptr;
};
UartDriverState& UartDriver();

// Start-up routine: the address tables, eight free interrupt slots and their
// entry points, the exit procedure, and the driver installed.
void StartUartDriver();
void InstallUartDriver();

uint8_t DetectUart(uint16_t base, bool checkPresence);
bool FifoEnabled(uint16_t base);
void SetFifo(uint16_t base, bool enable, uint8_t triggerLevel);
void SaveUart(uint16_t base, UartSavedState& state);
void RestoreUart(uint16_t base, const UartSavedState& state);
rtl::PString UartTypeName(uint8_t kind);
rtl::PString ParityName(uint8_t parity);

// The driver's operations, as they stand in the table.
struct UartOperations {
  SERIAL_DRIVER_OPERATIONS(SERIAL_DECLARE_OPERATION)
};

// The interrupt handler's part shared by the eight entries, and the sender.
void UartInterrupt(uint8_t slot);
void TransmitNext(SerialPort& port);
void WriteByte(SerialPort& port, uint8_t byte);

}  // namespace serial
