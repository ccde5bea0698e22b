/*
 * Holds the one interface record that drivers and callers share. StartPortInterface must run
 * before a driver fills the table, since it resets the whole record; until then the entries are
 * null. Errors pass through ReportError into CommStatus, and at program exit the registry is
 * walked to close what is still open.
 */
#include "serial/port.h"

namespace serial {

namespace {
PortInterface ports;

template <typename R, typename... A>
R NotInstalledOp(A...) {
  ports.CommStatus = Status::NotInstalled;
  return R();
}

// The types are deduced from the entry itself, so each stub gets exactly the signature of its
// operation.
template <typename R, typename... A>
void Fill(R (*&entry)(A...)) {
  entry = &NotInstalledOp<R, A...>;
}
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
  Fill(d.OpenPort);
  Fill(d.OpenPortAsFound);
  Fill(d.ClosePort);
  Fill(d.SetLine);
  Fill(d.GetLine);
  Fill(d.SetModemLines);
  Fill(d.GetModemLines);
  Fill(d.GetChar);
  Fill(d.PeekChar);
  Fill(d.PutChar);
  Fill(d.KickTransmitter);
  Fill(d.CharReady);
  Fill(d.TransmitReady);
  Fill(d.SendBreak);
  Fill(d.ResumePort);
  Fill(d.SuspendPort);
  Fill(d.SavePortState);
  Fill(d.RestorePortState);
  d.ReportError = nullptr;
  Fill(d.LineStatus);
  Fill(d.ModemStatus);
  Fill(d.SetHardwareFlow);
  Fill(d.HardwareFlowState);
  Fill(d.SetSoftwareFlow);
  Fill(d.SoftwareFlowState);
  Fill(d.SetFlowChars);
  Fill(d.BufferStatus);
  Fill(d.FlushBuffers);
  Fill(d.SetUartAddress);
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
