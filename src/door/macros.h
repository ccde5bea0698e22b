// Macros in the door's texts: a word between two "@" signs that names a fact
// about the caller, the call or the board (@USERNAME@) and is replaced by its
// value before the "@X" colour codes are translated. CLS clears the screen
// at once, MOREON and MOREOFF are only removed, and the first "@CLREOL@"
// (exact case) becomes the erase-to-end-of-line sequence.
#pragma once

#include "rtl/pstring.h"

namespace door {

// Replaces the text's macros by their values, in place; the result is cut
// at 255 characters. The scan stops at the first "@" that begins no known
// macro. An inserted value is never scanned again, so a value that holds
// "@" (a caller named @USERNAME@) stays as it is and the scan goes on after
// it.
void ExpandMacros(rtl::PString& text);

}  // namespace door
