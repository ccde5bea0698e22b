// DOORPC_COMn: what a COM port is and what its line is wired to.
#pragma once
#include <cstdint>
#include <string>

#include "pc/uart.h"

namespace pc {

enum class LineKind { None, Idle, TcpListen, Tcp, Fd, Stdio, Pty, Tty };

struct LineSpec {
  LineKind kind = LineKind::Idle;
  std::string host;     // tcp-listen, tcp
  uint16_t port = 0;    // tcp-listen (0: any free port), tcp
  int fd = -1;          // fd
  std::string path;     // pty: the link to create; tty: the device
  bool telnet = false;  // on by default for the TCP kinds, off for the others
  bool utf8 = false;    // the caller's terminal speaks UTF-8
  UartOptions uart;
  // The time of day runs this many times as fast (DOORPC_CLOCK): the door's
  // pauses shorten with it, and so does the DTR drop a hang-up takes.
  uint32_t clockSpeed = 1;
};

// Parses "kind[:args][,option...]"; an empty text is the default line of
// that COM port (index 0..7). False with the reason on a bad value.
bool ParseLineSpec(const std::string& text, int index, LineSpec& spec, std::string* error);

}  // namespace pc
