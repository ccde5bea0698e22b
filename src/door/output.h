// The output pipeline: every text the caller sees is translated (pipe codes,
// macros, "@X" codes), echoed on the local screen and sent byte by byte to
// the caller's port. Also the small ANSI operations built on it.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace door {

// Where the local copy of the output goes: the internal ANSI emulator by
// default.
using LocalEchoTarget = void (*)(const rtl::PString& text);

struct PipelineState {
  LocalEchoTarget echoTarget = nullptr;
};
PipelineState& Pipeline();

// Start-up routine: the local echo goes to the internal ANSI emulator.
void StartOutput();

// Remote mode's carrier test: carrier checking is on and the caller's port
// reports no carrier.
bool CarrierLost();
// "No carrier..." on the local console only (the caller is gone), then the
// program ends with exit code 99.
[[noreturn]] void EndForLostCarrier();

// What the door has queued goes out to a caller who is still connected,
// for about half a second at most: a caller who stopped reading holds
// nobody up.
void LetOutputDrain();

// The text is taken by value: that is the copy the steps work on, built in
// place from a temporary (a displayed file's character) with no second copy.
void SendText(rtl::PString text);
void SendLine(rtl::PString text);
void SendChar(uint8_t ch);
void NewLine();
void ClearScreen();
void SaveCursorPosition();
void RestoreCursorPosition();
void GotoXY(uint8_t column, uint8_t row);
void SetColor(uint8_t attribute);
void SetPipeColors(uint8_t foreground, uint8_t background);
// Quiet mode drops every BEL from the text (which is then sent so); the
// text is then shown on the local screen.
void LocalEcho(rtl::PString& text);

}  // namespace door
