/*
 * Parses the text of one COM port setting into a LineSpec. The text is cut at commas: the first
 * part chooses the kind of line and carries its argument, and the rest are options. Options are
 * applied left to right after the kind has set its defaults, so a later one overrides an earlier
 * one. On failure the spec may be partly filled, so it counts only when the result is true.
 */
#include "pc/host/line_setting.h"

#include <vector>

#include "pc/settingtext.h"

namespace pc {

namespace {

// Empty parts are kept: "a,,b" gives three. Even an empty text gives one part, so parts[0] exists.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    const size_t next = text.find(sep, pos);
    // At the last part next is npos; the length is then still past the end, and substr clips it.
    parts.push_back(text.substr(pos, next - pos));
    if (next == std::string::npos) return parts;
    pos = next + 1;
  }
}

// HOST:PORT, the host possibly empty for tcp-listen (the loopback).
bool ParseHostPort(const std::string& text, LineSpec& spec) {
  // The last colon separates the port, so an IPv6 host keeps its own: "::1:2323" is host "::1",
  // port 2323.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  spec.host = text.substr(0, colon);
  const auto port = ParseDecimal(std::string_view(text).substr(colon + 1), 65535);
  if (!port) return false;
  spec.port = static_cast<uint16_t>(*port);
  return true;
}

}  // namespace

bool ParseLineSpec(const std::string& text, int index, LineSpec& spec, std::string* error) {
  // A reused spec keeps nothing from an earlier text, and clockSpeed is back at 1 as well.
  spec = LineSpec();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (text.empty()) {
    // An empty setting leaves the first four ports present but idle and the others absent.
    spec.kind = index < 4 ? LineKind::Idle : LineKind::None;
    return true;
  }
  const std::vector<std::string> parts = Split(text, ',');
  const std::string& line = parts[0];
  const size_t colon = line.find(':');
  const std::string kind = line.substr(0, colon);
  const std::string args = colon == std::string::npos ? "" : line.substr(colon + 1);
  // Tells "stdio" from "stdio:": both have empty args, but the second is refused.
  const bool hasArgs = colon != std::string::npos;

  if (kind == "none" && !hasArgs) {
    spec.kind = LineKind::None;
  } else if (kind == "idle" && !hasArgs) {
    spec.kind = LineKind::Idle;
  } else if (kind == "tcp-listen" || kind == "tcp") {
    spec.kind = kind == "tcp" ? LineKind::Tcp : LineKind::TcpListen;
    // Port 0 passes for tcp-listen, where the system picks a port, but there is nothing to connect
    // to on port 0.
    if (!ParseHostPort(args, spec) || (spec.kind == LineKind::Tcp && spec.port == 0)) {
      return fail(kind + " expects HOST:PORT");
    }
    // Set before the options are read, so that ",raw" can still turn it off.
    spec.telnet = true;
  } else if (kind == "fd") {
    const auto fd = ParseDecimal(args, 65535);
    if (!fd) return fail("fd expects a descriptor number");
    spec.kind = LineKind::Fd;
    spec.fd = static_cast<int>(*fd);
  } else if (kind == "stdio" && !hasArgs) {
    spec.kind = LineKind::Stdio;
  } else if ((kind == "pty" || kind == "tty") && !args.empty()) {
    spec.kind = kind == "pty" ? LineKind::Pty : LineKind::Tty;
    spec.path = args;
  } else {
    return fail(
        "expected none, idle, tcp-listen:HOST:PORT, tcp:HOST:PORT, fd:N, stdio, "
        "pty:LINK or tty:DEVICE");
  }

  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& option = parts[i];
    if (option == "telnet" || option == "raw") {
      if (spec.kind == LineKind::Pty || spec.kind == LineKind::Tty) {
        return fail("telnet framing is for sockets and stdio");
      }
      spec.telnet = option == "telnet";
    } else if (option == "utf8") {
      spec.utf8 = true;
    } else if (option == "pace") {
      spec.uart.pace = true;
    } else if (option == "uart=8250b") {
      spec.uart.type = UartType::U8250B;
    } else if (option == "uart=16450") {
      spec.uart.type = UartType::U16450;
    } else if (option == "uart=16550") {
      spec.uart.type = UartType::U16550;
    } else if (option == "uart=16550a") {
      spec.uart.type = UartType::U16550A;
    } else {
      return fail("unknown option " + option +
                  " (telnet, raw, utf8, pace, uart=8250b|16450|16550|16550a)");
    }
  }
  return true;
}

}  // namespace pc
