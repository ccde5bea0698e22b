// The drop files boards of today write, each read into what the wall needs
// of the caller. Every line the door has no use for is left unread.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "dropfile.h"

namespace bridge {

enum class DropFormat { Door32, DoorSys, DorInfo, Chain };

struct FormatRule {
  const char* kind;   // the file's name in messages
  size_t leastLines;  // up to the last line the door needs
};

const FormatRule& RuleOf(DropFormat format);

// node: the board's node where the file's name gives it (DORINFOx.DEF).
std::optional<CallerInfo> ReadFormat(DropFormat format, const std::vector<std::string>& lines,
                                     int node, std::string& error);

}  // namespace bridge
