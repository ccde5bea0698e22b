// Port I/O routines over the table of port operations: waits with timeouts
// in clock ticks, string reads up to a length or a terminator, waiting for a
// text, draining and flushing, the modem-line shortcuts and the option word.
#pragma once
#include <array>
#include <cstdint>

#include "rtl/pstring.h"
#include "serial/port.h"
#include "serial/timers.h"

namespace serial {

// A set of byte values, one bit per value (bit b of byte k is 8k + b).
using TerminatorSet = std::array<uint8_t, 32>;
bool InSet(const TerminatorSet& set, uint8_t value);
void AddToSet(TerminatorSet& set, uint8_t value);
bool SetEmpty(const TerminatorSet& set);
// The set with every value from 64 to 128 joined to its other-case partner.
TerminatorSet FoldSetCase(const TerminatorSet& set);

using EchoProcedure = void (*)(SerialPort& port, uint8_t byte);
struct PortIoState {
  EchoProcedure ReceiveEcho = nullptr;  // every byte WaitForString takes
};
PortIoState& PortIo();
// Start-up routine: a ReceiveEcho that does nothing.
void StartPortIo();

bool WaitEnded(SerialPort& port, const EventTimer& timer);
bool StringWaiting(SerialPort& port, uint8_t length, const TerminatorSet& set);
void GetCharWait(SerialPort& port, uint8_t& byte, uint16_t ticks);
void PeekCharWait(SerialPort& port, uint8_t& byte, uint16_t position, uint16_t ticks);
void ReadString(SerialPort& port, rtl::PString& s, uint8_t length, const TerminatorSet& set);
void ReadStringWait(SerialPort& port, rtl::PString& s, uint8_t length, const TerminatorSet& set,
                    uint16_t ticks);
void WaitForString(SerialPort& port, const rtl::PString& text, uint16_t ticks);
void FlushInput(SerialPort& port);
void FlushOutput(SerialPort& port);
uint16_t InputCount(SerialPort& port);
void DrainOutput(SerialPort& port, uint16_t ticks);
void HardwareFlowOn(SerialPort& port, uint16_t fullLevel, uint16_t resumeLevel, uint16_t options);
void SetDTR(SerialPort& port, bool on);
void SetRTS(SerialPort& port, bool on);
uint8_t ReadModemStatus(SerialPort& port, uint8_t keepMask);
bool CarrierDetect(SerialPort& port);
bool TransmitterEmpty(SerialPort& port);
void SetPortOptions(SerialPort& port, uint16_t bits);
void ClearPortOptions(SerialPort& port, uint16_t bits);
bool PortOptionsSet(SerialPort& port, uint16_t bits);

}  // namespace serial
