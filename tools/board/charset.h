// What a caller's terminal speaks: code page 437, as the callers of the
// boards the door was written for did, or UTF-8, as terminals of today do.
#pragma once
#include <string_view>

namespace board {

class Connection;

// Asks the caller: an "é" sent as UTF-8 shows as one letter only on a
// terminal that speaks it. False also when the caller hangs up.
bool AskUtf8(Connection& c);

enum class TypeCharset { Cp437, Utf8, Unknown };
// What a terminal's type says of it: the ANSI-BBS terminals speak code page
// 437, the xterm family UTF-8; of others nothing is known.
TypeCharset CharsetOfTerminalType(std::string_view type);

}  // namespace board
