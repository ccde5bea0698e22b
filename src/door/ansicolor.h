// Builders of ANSI colour sequences from DOS colours, shared by the output
// operations and the colour codes.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace door {

// The ANSI colour digit of each DOS colour 0..7 (black, blue, green, cyan,
// red, magenta, brown, light grey).
inline constexpr char kAnsiColorDigits[] = "04261537";

// A colour sequence without its final "m", for attributes 0..15 and the
// blinking 128..143.
rtl::PString AnsiForeground(uint8_t attribute);
// The background part of a colour sequence for colours 0..7, without "m":
// ";4d" to continue a foreground sequence, else ESC "[4d".
rtl::PString AnsiBackground(uint8_t color, bool continued);

}  // namespace door
