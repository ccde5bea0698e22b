// Output in the window: clearing and byte output with wrapping and scrolling.
#include "rtl/crt.h"
#include "rtl/crtvideo.h"

namespace rtl::crt {

namespace {
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kBs = 0x08;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;

void LineFeed(Cursor& at) {
  const CrtState& s = Crt();
  if (at.row < s.windMaxY) {
    ++at.row;
  } else {
    ScrollUp(1, s.textAttr);
  }
}

// One byte at the cursor; the cursor is kept here and set once per write.
void Put(uint8_t c, Cursor& at) {
  const CrtState& s = Crt();
  switch (c) {
    case kBel:
      Teletype(kBel);
      break;
    case kBs:
      if (at.column > s.windMinX) --at.column;
      break;
    case kLf:
      LineFeed(at);
      break;
    case kCr:
      at.column = s.windMinX;
      break;
    default:
      PutGlyphs(at.column, at.row, c, s.textAttr, 1);
      if (at.column < s.windMaxX) {
        ++at.column;
      } else {
        at.column = s.windMinX;
        LineFeed(at);
      }
  }
}
}  // namespace

void WriteChar(uint8_t c) {
  Cursor at = GetCursor();
  Put(c, at);
  SetCursor(at);
}

void Write(const PString& text) {
  Cursor at = GetCursor();
  for (size_t i = 0; i < text.Length(); ++i) Put(text[i], at);
  SetCursor(at);
}

void ClrScr() {
  const CrtState& s = Crt();
  ScrollUp(0, s.textAttr);
  SetCursor(Cursor{s.windMinX, s.windMinY});
}

void ClrEol() {
  const CrtState& s = Crt();
  const Cursor at = GetCursor();
  if (at.column <= s.windMaxX) {
    PutGlyphs(at.column, at.row, ' ', s.textAttr, static_cast<uint8_t>(s.windMaxX - at.column + 1));
  }
  SetCursor(at);
}

}  // namespace rtl::crt
