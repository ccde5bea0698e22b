#include "rtl/crtvideo.h"

#include <cstring>

#include "pc/abi/bda.h"
#include "pc/abi/vectors.h"
#include "pc/abi/video.h"
#include "pc/cpu.h"
#include "pc/native.h"
#include "rtl/crt.h"

namespace rtl::crt {

namespace {
namespace Fn = pc::VideoFn;
constexpr uint8_t kPage = 0;
constexpr uint8_t kMonoMode = 7;

void Video(uint8_t function, pc::Regs& r) {
  r.SetAh(function);
  pc::Intr(pc::kVideoInt, r);
}

// The BIOS data area's video fields, read in place as a program reads its
// own memory: the timer keeps none of them, so nothing needs bringing up to
// date first, and each byte of output reads several.
const uint8_t* BiosData() {
  return pc::AddressSpace().At(pc::kBiosDataSegment, 0);
}

uint16_t Word(const uint8_t* field) {
  return static_cast<uint16_t>(field[0] | field[1] << 8);
}

// A cell of video memory as the processor's string moves reach it.
uint8_t* Cells(uint8_t column, uint8_t row) {
  const uint8_t* bda = BiosData();
  const uint16_t segment =
      bda[pc::bda::VideoMode] == kMonoMode ? pc::kMonoTextSegment : pc::kColorTextSegment;
  const uint16_t start = Word(bda + pc::bda::VideoPageStart);
  return pc::AddressSpace().At(segment,
                               static_cast<uint16_t>(start + (row * ScreenColumns() + column) * 2));
}

void DirectScrollUp(uint8_t lines, uint8_t attr) {
  const CrtState& s = Crt();
  const int height = s.windMaxY - s.windMinY + 1;
  // Both 0 and a count above the window's height become the full height; kept is then 0, nothing
  // moves and the last loop blanks the whole window.
  if (lines == 0 || lines > height) lines = static_cast<uint8_t>(height);
  const auto width = static_cast<uint8_t>(s.windMaxX - s.windMinX + 1);
  const int kept = height - lines;
  const int rowBytes = ScreenColumns() * 2;
  uint8_t* top = Cells(s.windMinX, s.windMinY);
  if (width * 2 == rowBytes) {
    // Rows of the full screen width lie end to end: one move.
    std::memmove(top, top + lines * rowBytes,
                 static_cast<size_t>(kept) * static_cast<size_t>(rowBytes));
  } else {
    // A narrower window must leave the cells beside it alone, so each row moves by itself. The
    // order is top down because a row has to be read before it is overwritten.
    for (int row = 0; row < kept; ++row) {
      std::memmove(top + row * rowBytes, top + (row + lines) * rowBytes, width * 2u);
    }
  }
  // Blanks the rows vacated at the bottom: a window of rows 5 to 10 scrolled by 2 gets new rows 9
  // and 10.
  for (int row = s.windMaxY - lines + 1; row <= s.windMaxY; ++row) {
    PutGlyphs(s.windMinX, static_cast<uint8_t>(row), ' ', attr, width);
  }
}
}  // namespace

uint8_t ScreenColumns() {
  return static_cast<uint8_t>(Word(BiosData() + pc::bda::VideoColumns));
}

Cursor GetCursor() {
  if (Crt().directVideo) {
    // Where the BIOS keeps it, as the video mode and page start are read.
    const uint16_t at = Word(BiosData() + pc::bda::CursorPositions + kPage * 2);
    return Cursor{static_cast<uint8_t>(at & 0xFF), static_cast<uint8_t>(at >> 8)};
  }
  pc::Regs r;
  r.SetBh(kPage);
  Video(Fn::GetCursor, r);
  return Cursor{r.Dl(), r.Dh()};
}

void SetCursor(Cursor at) {
  pc::Regs r;
  r.SetBh(kPage);
  r.SetDl(at.column);
  r.SetDh(at.row);
  Video(Fn::SetCursorPosition, r);
}

void PutGlyphs(uint8_t column, uint8_t row, uint8_t c, uint8_t attr, uint8_t count) {
  if (count == 0) return;
  if (Crt().directVideo) {
    uint8_t* cell = Cells(column, row);
    for (uint8_t i = 0; i < count; ++i, cell += 2) {
      cell[0] = c;
      cell[1] = attr;
    }
    return;
  }
  // 09h writes at the cursor and leaves it there.
  SetCursor(Cursor{column, row});
  pc::Regs r;
  r.SetAl(c);
  r.SetBh(kPage);
  r.SetBl(attr);
  r.cx = count;
  Video(Fn::WriteCell, r);
}

void PutText(uint8_t column, uint8_t row, const uint8_t* chars, uint8_t count, uint8_t attr) {
  // Function 09h repeats a single character, so differing glyphs need one call each, with the
  // cursor set before it.
  if (!Crt().directVideo) {
    for (uint8_t i = 0; i < count; ++i) {
      PutGlyphs(static_cast<uint8_t>(column + i), row, chars[i], attr, 1);
    }
    return;
  }
  uint8_t* cell = Cells(column, row);
  for (uint8_t i = 0; i < count; ++i, cell += 2) {
    cell[0] = chars[i];
    cell[1] = attr;
  }
}

void ScrollUp(uint8_t lines, uint8_t attr) {
  if (Crt().directVideo) {
    DirectScrollUp(lines, attr);
    return;
  }
  // CX and DX take the top left and bottom right corners, both inclusive, column in the low byte
  // and row in the high one.
  const CrtState& s = Crt();
  pc::Regs r;
  r.SetAl(lines);
  r.SetBh(attr);
  r.SetCl(s.windMinX);
  r.SetCh(s.windMinY);
  r.SetDl(s.windMaxX);
  r.SetDh(s.windMaxY);
  Video(Fn::ScrollUp, r);
}

void Teletype(uint8_t c) {
  pc::Regs r;
  r.SetAl(c);
  r.SetBh(kPage);
  Video(Fn::Teletype, r);
}

}  // namespace rtl::crt
