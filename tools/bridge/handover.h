// How the caller reaches the door: the line the bridge gives the door's COM1,
// decided from the drop file's comm type and from what the board handed over.
// Whatever the board wrote, the descriptors it handed over are the caller's:
// the door gets no console on them.
#pragma once
#include <optional>
#include <string>

#include "dropfile.h"

namespace bridge {

enum class Framing { AsDropFile, Telnet, Raw };

// The caller's descriptors as the board handed them over.
struct HandOver {
  int readFd = 0, writeFd = 0;  // the same but for pipes
  bool telnet = false;
  bool terminal = false;  // a pty or terminal
  // The DOORPC_COM1 setting for the door.
  std::string Setting(bool utf8) const;
};

// Where the caller is, or none with the reason.
std::optional<HandOver> CallerLine(const CallerInfo& caller, Framing framing, std::string& error);

}  // namespace bridge
