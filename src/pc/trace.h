// DOORPC_TRACE: one time-stamped line per event where a caller's byte
// changes hands (line, telnet, UART registers, IRQs, ports, carrier,
// signals), so that a sysop can follow a key from the socket to the door.
// Off, each trace point costs one test of a flag word.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::trace {

enum Category : uint32_t {
  Line = 1 << 0,     // bytes read from and written to the host
  Telnet = 1 << 1,   // negotiation, commands, framing
  Uart = 1 << 2,     // register reads and writes
  Irq = 1 << 3,      // interrupt lines raised and dropped, interrupts delivered
  Port = 1 << 4,     // connections made and ended
  Carrier = 1 << 5,  // carrier detect rising and falling
  Signal = 1 << 6,   // hang-up signals taken
  All = (1 << 7) - 1,
};

extern uint32_t enabled;

inline bool On(Category c) {
  return __builtin_expect((enabled & c) != 0, 0);
}

// Starts tracing from a setting: a comma-separated list of categories and a
// file, in any order ("trace.log", "line,irq,trace.log"); without a list,
// every category; without a file, standard error. False, with an error
// text, for an empty item or a file that cannot be opened.
bool Start(const std::string& setting, std::string* error);
void Stop();

void Event(Category c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// An event with bytes after its text, as hex.
void Bytes(Category c, const char* what, const uint8_t* bytes, size_t size);

}  // namespace pc::trace
