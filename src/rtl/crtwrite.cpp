// Output in the window: clearing and byte output with wrapping and scrolling.
#include "rtl/crt.h"
#include "rtl/crtvideo.h"

namespace rtl::crt {

namespace {
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kBs = 0x08;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;

bool IsControl(uint8_t c) {
  return c == kBel || c == kBs || c == kLf || c == kCr;
}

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
  Write(text.Raw() + 1, text.Length());
}

void Write(const uint8_t* bytes, size_t count) {
  const CrtState& s = Crt();
  Cursor at = GetCursor();
  size_t i = 0;
  while (i < count) {
    // Glyphs up to the window's right edge are one piece; the last one wraps.
    const size_t room = at.column <= s.windMaxX ? s.windMaxX - at.column + 1u : 1u;
    size_t run = 0;
    while (run < room && i + run < count && !IsControl(bytes[i + run])) ++run;
    if (run == 0) {
      Put(bytes[i++], at);
      continue;
    }
    PutText(at.column, at.row, bytes + i, static_cast<uint8_t>(run), s.textAttr);
    i += run;
    if (run == room) {
      at.column = s.windMinX;
      LineFeed(at);
    } else {
      at.column = static_cast<uint8_t>(at.column + run);
    }
  }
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
