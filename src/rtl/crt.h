// The console unit: a text window on the screen, the cursor, the text
// attribute, clearing, byte output with wrapping and scrolling (straight into
// video memory, or through the BIOS video services), keys, sound and delay.
// Coordinates are 1-based and relative to the window.
#pragma once
#include <cstdint>

#include "rtl/pstring.h"

namespace rtl::crt {

constexpr uint16_t BW80 = 2;
constexpr uint16_t CO80 = 3;
constexpr uint16_t Mono = 7;
constexpr uint16_t Font8x8 = 0x100;  // added to a mode: 43 (EGA) or 50 (VGA) rows

struct CrtState {
  uint8_t textAttr = 0x07;
  uint8_t windMinX = 0, windMinY = 0;  // 0-based screen corners of the window
  uint8_t windMaxX = 79, windMaxY = 24;
  bool directVideo = true;   // false: every write through int 10h
  uint16_t lastMode = CO80;  // mode at start, with Font8x8 if in use
};
CrtState& Crt();

// Start-up routine: detects the video mode, the window becomes the screen.
void StartCrt();

void TextMode(uint16_t mode);
uint8_t ScreenRows();
void Window(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
// A position outside the window leaves the cursor where it is.
void GotoXY(uint8_t x, uint8_t y);
uint8_t WhereX();
uint8_t WhereY();
void ClrScr();
void ClrEol();
// Shows a byte as its glyph in the current attribute, except BEL (the bell),
// BS (left, not past the window edge), LF (down) and CR (column 1); scrolls
// the window up when the cursor would leave its bottom row.
void WriteChar(uint8_t c);
void Write(const PString& text);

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
