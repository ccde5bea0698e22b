// The program's command-line parameters, split from the command tail in its
// PSP as the run-time system splits it: a parameter is a run of characters
// above the space; spaces, tabs and other control characters separate them.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace rtl {

uint16_t ParamCount();
// Parameter 1 to ParamCount; 0 gives the program's path (DOS 3 and later
// keep it after the environment); any other index an empty text.
PString ParamStr(uint16_t index);

}  // namespace rtl
