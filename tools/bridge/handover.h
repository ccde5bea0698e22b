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

// The DOORPC_COM1 setting for the caller, or none with the reason.
std::optional<std::string> CallerLine(const CallerInfo& caller, Framing framing, bool utf8,
                                      std::string& error);

}  // namespace bridge
