// The internal ANSI emulator of the local console: the door's output stream
// (text with ANSI escape sequences) drawn in the console window. State is
// kept between calls, so a sequence may arrive split over several writes.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace console {

// Start-up routine of the local console: a clean emulator.
void StartAnsi();

void AnsiWrite(const rtl::PString& text);
void AnsiWriteChar(uint8_t b);
void AnsiReset();
// 400 Hz for 150 ms, 300 Hz for 100 ms, then silence.
void Beep();

}  // namespace console
