#include "serial/port.h"

namespace serial {

namespace {
PortInterface ports;
}  // namespace

PortInterface& Ports() {
  return ports;
}

uint16_t GetCommStatus() {
  return ports.CommStatus;
}
void SetCommStatus(uint16_t value) {
  ports.CommStatus = value;
}

void FillNotInstalled(PortDriver& d) {
  d = PortDriver();
}

void StartPortInterface() {
  ports = PortInterface();
  FillNotInstalled(ports.Driver);
  ports.previousExit = rtl::System().exitProc;
  rtl::System().exitProc = &ClosePortsAtExit;
}

void IgnoreError(void*, uint16_t&) {}
bool NeverAbort() {
  return false;
}

void ReportError(SerialPort& port, uint16_t code) {
  ports.CommStatus = code;
  // The hook receives this function's own copy of the code; changing it does not alter CommStatus.
  if (port.ErrorProc && port.ErrorProc != &IgnoreError) port.ErrorProc(port.ErrorData, code);
}

uint8_t FreeRegistrySlot(uint8_t first, uint8_t last) {
  for (uint8_t slot = first; slot <= last; ++slot) {
    if (!ports.PortRegistry[slot]) return slot;
  }
  return 0;
}

void ClosePortsAtExit() {
  rtl::System().exitProc = ports.previousExit;
  for (uint8_t slot = 1; slot <= kRegistrySlots; ++slot) {
    // A reference to the slot, so whatever the close procedure assigns to its port argument lands
    // in the registry.
    SerialPort*& entry = ports.PortRegistry[slot];
    if (entry && entry->CloseProc) entry->CloseProc(entry);
  }
}

}  // namespace serial
