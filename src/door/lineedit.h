// The line editor: one line of text typed into a field of fixed width on the
// current screen line, by the caller or the sysop. It keeps the caller's
// screen in step by sending characters, fill characters and cursor-left
// sequences, one send each, through the output pipeline.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace door {

// Edits S in a field of MaxLen characters shown with Fill in its empty part,
// always overtyping. Enter keeps the text typed, Esc the text S had after
// ClearFirst and the cut to MaxLen. Ends with a new line. A MaxLen of 0 is a
// field that takes no characters.
void InputLine(rtl::PString& S, uint8_t MaxLen, bool ClearFirst, bool ForceUpper, char Fill);

}  // namespace door
