// Colour codes in the door's texts: pipe codes ("|" and two decimal digits)
// and "@X" codes ("@", "X" and two hex digits spelling a DOS attribute),
// turned into ANSI colour sequences. With ANSI off a code only disappears.
#pragma once
#include <cstdint>
#include <optional>

#include "rtl/pstring.h"

namespace door {

void TranslatePipeCodes(rtl::PString& text);
void TranslateColorCodes(rtl::PString& text);

// The sequence of pipe code n (0..59); empty for a code without a colour.
rtl::PString PipeCodeSequence(uint8_t n);
// The sequence of the "@X" code spelt by its two characters exactly as
// written; none when the table has no such row.
std::optional<rtl::PString> ColorCodeSequence(uint8_t high, uint8_t low);

}  // namespace door
