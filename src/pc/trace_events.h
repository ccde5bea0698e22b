// Every event of DOORPC_TRACE, in one table: the name the code emits it by,
// its category, and its text as a printf format (checked against the
// arguments where it is emitted). The order within a category is the order
// in which a byte or a key passes them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/trace.h"

// X(name, category, format)
#define DOORPC_TRACE_EVENTS(X)                                               \
  /* port: a UART's line and the host's descriptors */                       \
  X(UartLine, Port, "%03X %s")                                               \
  X(FdConnected, Port, "fd %d connected%s")                                  \
  X(FdClosed, Port, "fd %d closed")                                          \
  /* line: the bytes, after the text */                                      \
  X(FdRead, Line, "fd %d read")                                              \
  X(FdWrote, Line, "fd %d wrote")                                            \
  /* telnet: the caller's side of the framing */                             \
  X(TelnetOption, Telnet, "caller %s %u")                                    \
  X(TelnetSubnegotiation, Telnet, "caller SB %u, %zu bytes")                 \
  X(TelnetCommand, Telnet, "caller IAC %u")                                  \
  X(TelnetData, Telnet, "data to the UART")                                  \
  X(TelnetError, Telnet, "%s")                                               \
  /* uart and carrier: the chip */                                           \
  X(UartReceived, Uart, "%03X received %02x")                                \
  X(UartIn, Uart, "%03X in  %s = %02x")                                      \
  X(UartOut, Uart, "%03X out %s = %02x")                                     \
  X(CarrierChanged, Carrier, "%03X carrier %s")                              \
  /* irq: the PIC's inputs and the vectors taken */                          \
  X(IrqLine, Irq, "IRQ %u %s")                                               \
  X(IrqDelivered, Irq, "interrupt %02Xh delivered")                          \
  X(SignalTaken, Signal, "signal %d taken")                                  \
  /* key: the terminal's key in the BIOS ring, read by int 16h, a hot key */ \
  X(KeyTyped, Key, "key %04X typed, shift %02X")                             \
  X(KeyRead, Key, "int 16h %02Xh read %04X")                                 \
  X(HotKeyTaken, Key, "hot key %u taken: %s")                                \
  /* exec: the door swapped out, EXEC, the host process, and back */         \
  X(SwappedOut, Exec, "door swapped out to %s, %u paragraphs")               \
  X(ExecStarted, Exec, "int 21h EXEC %s, tail \"%s\"")                       \
  X(HostStarted, Exec, "host process %d started: %s")                        \
  X(HostNotStarted, Exec, "host process %s not started: errno %d")           \
  X(HostEnded, Exec, "host process %d ended %s %d")                          \
  X(ExecEnded, Exec, "int 21h EXEC %s returned %04X")                        \
  X(ExecFailed, Exec, "int 21h EXEC %s failed: error %u")                    \
  X(SwappedIn, Exec, "door swapped in from %s")

namespace pc::trace {

enum class Ev : uint8_t {
#define DOORPC_TRACE_EVENT(name, category, format) name,
  DOORPC_TRACE_EVENTS(DOORPC_TRACE_EVENT)
#undef DOORPC_TRACE_EVENT
};

struct EventInfo {
  Category category;
  const char* format;
};

inline constexpr EventInfo kEvents[] = {
#define DOORPC_TRACE_EVENT(name, category, format) {category, format},
    DOORPC_TRACE_EVENTS(DOORPC_TRACE_EVENT)
#undef DOORPC_TRACE_EVENT
};

// Bytes written after an event's text, as " count: xx xx ...".
struct Hex {
  const uint8_t* bytes;
  size_t size;
};

// Whether an event is written: for the few whose arguments cost something
// to work out.
template <Ev E>
inline bool Wanted() {
  return On(kEvents[static_cast<size_t>(E)].category);
}

// The formats are the table's literals, checked at each site by GCC; clang
// sees only a constant pointer when an event has no arguments.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif

// Writes the event when its category is traced. Off, it costs one test of a
// flag word: the arguments should be what is at hand (a site whose arguments
// take work asks Wanted first).
template <Ev E, class... Args>
[[gnu::always_inline]] inline void Emit(const Args&... args) {
  constexpr EventInfo e = kEvents[static_cast<size_t>(E)];
  constexpr const char* format = e.format;
  if (On(e.category)) Write(e.category, format, args...);
}

template <Ev E, class... Args>
[[gnu::always_inline]] inline void Emit(Hex hex, const Args&... args) {
  constexpr EventInfo e = kEvents[static_cast<size_t>(E)];
  constexpr const char* format = e.format;
  if (On(e.category)) WriteBytes(e.category, hex.bytes, hex.size, format, args...);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // namespace pc::trace
