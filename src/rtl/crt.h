// The console unit: a text window on the screen, the cursor, the text
// attribute, clearing, byte output with wrapping and scrolling (straight into
// video memory, or through the BIOS video services), keys, sound and delay.
// Coordinates are 1-based and relative to the window; the cursor is the BIOS
// cursor of page 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "rtl/pstring.h"

namespace rtl::crt {

constexpr uint16_t BW80 = 2;
constexpr uint16_t CO80 = 3;
constexpr uint16_t Mono = 7;
constexpr uint16_t Font8x8 = 0x100;  // added to a mode: 43 (EGA) or 50 (VGA) rows

struct CrtState {
  uint8_t textAttr = 0x07;
  uint8_t normAttr = 0x07;             // the attribute at the cursor at start
  uint8_t windMinX = 0, windMinY = 0;  // 0-based screen corners of the window
  uint8_t windMaxX = 79, windMaxY = 24;
  bool directVideo = true;   // false: every write through int 10h
  uint16_t lastMode = CO80;  // mode at start, with Font8x8 if in use
  uint8_t pendingScan = 0;   // the second half of an extended key
};
CrtState& Crt();

// Start-up routine: detects the video mode, the window becomes the screen,
// the text attribute is the one at the cursor.
void StartCrt();

// Sets the mode (with Font8x8 the 8x8 font); the window becomes the screen
// and the text attribute the one found at start. directVideo is kept.
void TextMode(uint16_t mode);
uint8_t ScreenRows();
uint8_t ScreenColumns();
// 1-based screen corners; a window that does not fit the screen is ignored.
void Window(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
// A position outside the window leaves the cursor where it is.
void GotoXY(uint8_t x, uint8_t y);
uint8_t WhereX();
uint8_t WhereY();
void ClrScr();
void ClrEol();
// Shows a byte as its glyph in the current attribute, except BEL (the bell),
// BS (left, not past the window edge), LF (down) and CR (column 1); wraps at
// the window's right edge and scrolls the window up when the cursor would
// leave its bottom row, the new row in the current attribute.
void WriteChar(uint8_t c);
void Write(const PString& text);
// The same for count bytes; runs of glyphs go to the screen in one piece.
void Write(const uint8_t* bytes, size_t count);

// Foreground 0-15, plus 128 for blinking.
void TextColor(uint8_t color);
void TextBackground(uint8_t color);

// int 16h: 0 then the scan code for an extended key.
uint8_t ReadKey();
bool KeyPressed();

void Sound(uint16_t hz);
void NoSound();
// Waits ms milliseconds of machine time, idling meanwhile.
void Delay(uint16_t ms);

}  // namespace rtl::crt
