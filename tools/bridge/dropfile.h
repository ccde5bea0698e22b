// What a modern board tells a native door about its caller, from its
// DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or CHAIN.TXT, as far as the wall needs
// it.
#pragma once
#include <optional>
#include <string>

namespace bridge {

enum class Link { Local, Socket, Serial, Stdio };

struct CallerInfo {
  Link link = Link::Local;
  int handle = -1;  // the inherited descriptor of a socket or serial line
  long baud = 0;
  std::string boardName;
  std::string userName;  // code page 437
  std::string location;
  int security = 0;
  int minutesLeft = 0;
  bool ansi = false;
  int node = 0;
  int screenLines = 24;
};

// Reads a DOOR32.SYS, DOOR.SYS, DORINFOx.DEF (or DORINFO.x) or CHAIN.TXT,
// told apart by the file's name in any case or, for another name, by its
// length (DOOR32.SYS or DOOR.SYS). The node is the file's, or its name's
// (DORINFO), or 1 (CHAIN.TXT). On a fault, error says why.
std::optional<CallerInfo> ReadDropFile(const std::string& path, std::string& error);

}  // namespace bridge
