// Texts between the host (UTF-8) and the board's files (code page 437).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "rtl/pstring.h"

namespace board {

// The code page 437 bytes of a UTF-8 text; none if a character has no byte
// there or the UTF-8 is malformed.
std::optional<std::string> ToCp437(std::string_view utf8);
// A stored text for the terminal: glyphs in UTF-8, control bytes as \xHH.
std::string Printable(const rtl::PString& text);

}  // namespace board
