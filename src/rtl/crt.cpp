// The console unit's state: mode, window, cursor and attribute.
#include "rtl/crt.h"

#include "pc/abi/bda.h"
#include "pc/abi/vectors.h"
#include "pc/abi/video.h"
#include "pc/cpu.h"
#include "rtl/crtvideo.h"

namespace rtl::crt {

namespace {
CrtState state;

namespace Fn = pc::VideoFn;
constexpr uint8_t kStandardRows = 25;

void WholeScreen() {
  state.windMinX = state.windMinY = 0;
  state.windMaxX = static_cast<uint8_t>(ScreenColumns() - 1);
  state.windMaxY = static_cast<uint8_t>(ScreenRows() - 1);
}

uint16_t CurrentMode() {
  pc::Regs r;
  r.SetAh(Fn::GetMode);
  pc::Intr(pc::kVideoInt, r);
  return ScreenRows() > kStandardRows ? r.Al() | Font8x8 : r.Al();
}

uint8_t AttributeAtCursor() {
  pc::Regs r;
  r.SetAh(Fn::ReadCell);
  pc::Intr(pc::kVideoInt, r);
  return r.Ah();
}
}  // namespace

CrtState& Crt() {
  return state;
}

void StartCrt() {
  // Starts from the defaults, which also turns directVideo back on and drops a pending scan code.
  state = CrtState();
  state.lastMode = CurrentMode();
  state.normAttr = state.textAttr = AttributeAtCursor();
  WholeScreen();
}

void TextMode(uint16_t mode) {
  pc::Regs r;
  r.SetAh(Fn::SetMode);
  r.SetAl(static_cast<uint8_t>(mode));
  pc::Intr(pc::kVideoInt, r);
  if (mode & Font8x8) {
    pc::Regs font;
    font.SetAh(Fn::Font);
    font.SetAl(pc::FontFn::Load8x8);
    font.SetBl(0);
    pc::Intr(pc::kVideoInt, font);
  }
  state.lastMode = CurrentMode();
  state.textAttr = state.normAttr;
  WholeScreen();
}

uint8_t ScreenRows() {
  // Only EGA and later BIOSes keep the row count; before them it is 25.
  const uint8_t rowsMinusOne = pc::Peek(pc::kBiosDataSegment, pc::bda::VideoRowsMinusOne);
  return rowsMinusOne ? static_cast<uint8_t>(rowsMinusOne + 1) : kStandardRows;
}

void Window(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > ScreenColumns() || y2 > ScreenRows()) return;
  state.windMinX = static_cast<uint8_t>(x1 - 1);
  state.windMinY = static_cast<uint8_t>(y1 - 1);
  state.windMaxX = static_cast<uint8_t>(x2 - 1);
  state.windMaxY = static_cast<uint8_t>(y2 - 1);
  // GotoXY works from the window corners, so they must all be stored first.
  GotoXY(1, 1);
}

void GotoXY(uint8_t x, uint8_t y) {
  // With windMinX at 10, x = 5 is screen column 14. Using int keeps large arguments from wrapping
  // past the edge test.
  const int column = state.windMinX + x - 1, row = state.windMinY + y - 1;
  if (x < 1 || y < 1 || column > state.windMaxX || row > state.windMaxY) return;
  SetCursor(Cursor{static_cast<uint8_t>(column), static_cast<uint8_t>(row)});
}

uint8_t WhereX() {
  return static_cast<uint8_t>(GetCursor().column - state.windMinX + 1);
}
uint8_t WhereY() {
  return static_cast<uint8_t>(GetCursor().row - state.windMinY + 1);
}

// Bits 4 to 6 of color are dropped: 8Eh over attribute 17h gives 9Eh, with the background kept.
void TextColor(uint8_t color) {
  constexpr uint8_t kBackground = 0x70, kForegroundAndBlink = 0x8F;
  state.textAttr =
      static_cast<uint8_t>((state.textAttr & kBackground) | (color & kForegroundAndBlink));
}

// Three bits are kept so that a bright colour cannot reach the blink bit: 12 becomes 4, and 1Fh
// turns into 4Fh.
void TextBackground(uint8_t color) {
  constexpr uint8_t kForegroundAndBlink = 0x8F, kColour = 0x07;
  state.textAttr =
      static_cast<uint8_t>((state.textAttr & kForegroundAndBlink) | ((color & kColour) << 4));
}

}  // namespace rtl::crt
