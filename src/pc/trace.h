// DOORPC_TRACE: one time-stamped line per event where a caller's byte or a
// sysop's key changes hands (line, telnet, UART registers, IRQs, ports,
// carrier, signals, the local keyboard and the hot keys, EXEC and the swap),
// so that a sysop can follow a key from the socket or the terminal to what it
// does. The events themselves are in trace_events.h; this is the switch and
// the writer behind them.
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
  Key = 1 << 7,      // the local keyboard: keys typed and read, hot keys taken
  Exec = 1 << 8,     // int 21h EXEC, the door swapped out and in, host processes
  All = (1 << 9) - 1,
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

// The line of an event: its text, and with Bytes the bytes after it as hex.
// Called through Emit (trace_events.h), which knows each event's format.
void Write(Category c, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteBytes(Category c, const uint8_t* bytes, size_t size, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace pc::trace
