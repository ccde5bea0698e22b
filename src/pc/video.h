// The video adapter in text mode: video memory at B800h (B000h for mode 7)
// and the BIOS video fields, with the services that int 10h (bios_video.cpp)
// calls.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/config.h"
#include "pc/memory.h"

namespace pc {

// The CRT controller's index port, as 0040:0063 names it.
constexpr uint16_t kColorCrtc = 0x3D4;
constexpr uint16_t kMonoCrtc = 0x3B4;

// 0040:0087: bit 7 holds bit 7 of the last mode set (memory not cleared),
// bits 5-6 the memory size (3: 256K).
namespace EgaMisc {
constexpr uint8_t NoClear = 0x80;
constexpr uint8_t Memory256K = 0x60;
}  // namespace EgaMisc
// 0040:0089: the scan lines of the next mode set and "VGA active".
namespace VgaFlag {
constexpr uint8_t Active = 0x01;
constexpr uint8_t Lines400 = 0x10;
constexpr uint8_t Lines200 = 0x80;
}  // namespace VgaFlag

struct CursorState {
  uint8_t column, row;         // 0-based, page 0
  uint8_t startLine, endLine;  // start line bit 5 set: hidden
};

// A rectangle of the screen, 0-based and inclusive, as int 10h 06h takes it.
struct TextWindow {
  uint8_t top, left, bottom, right;
};

class Video {
 public:
  // Its pins: video memory and the BIOS video fields, and the bell that a
  // BEL written as teletype rings.
  Video(Memory& memory, VideoAdapter adapter, std::function<void()> bell);

  VideoAdapter Adapter() const;
  uint8_t Mode() const;      // from 0040:0049
  int Columns() const;       // 80
  int Rows() const;          // 25, 43 or 50
  uint16_t Segment() const;  // B800h or B000h
  // The displayed page; blank outside the screen.
  uint8_t CharAt(int row, int column) const;
  uint8_t AttrAt(int row, int column) const;
  CursorState Cursor() const;  // of the displayed page

  // The services behind int 10h, on the BIOS data area as the BIOS keeps it.
  bool IsEgaOrBetter() const;
  // False for a mode this adapter has not (text modes 0-3 and 7 only).
  bool SetMode(uint8_t mode, bool clear);
  // The ROM font of that many lines with the rows recalculated (8: 43 rows
  // on an EGA, 50 on a VGA); false where the adapter has no such font.
  bool LoadFont(uint8_t height);
  void SetCursorShape(uint8_t startLine, uint8_t endLine);
  void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
  // Column low, row high, as 0040:0050 keeps it.
  uint16_t CursorPosition(uint8_t page) const;
  bool SetActivePage(uint8_t page);
  // Moves the displayed page's window of text up (or down) by lines, blanking the rows that
  // come free with attr; 0 lines, or more than the window has, blanks it.
  void Scroll(bool up, uint8_t lines, uint8_t attr, TextWindow window);
  // Character low, attribute high, at the page's cursor.
  uint16_t ReadCell(uint8_t page) const;
  // count copies at the page's cursor on, the cursor stays; without attr the
  // cells keep theirs.
  void WriteCells(uint8_t page, uint8_t ch, std::optional<uint8_t> attr, uint16_t count);
  // Writes one character as a terminal would: BEL rings, BS, CR and LF move,
  // the screen scrolls at the bottom.
  void Teletype(uint8_t page, uint8_t ch);

 private:
  uint16_t ScanLines() const;
  uint32_t WindowBytes() const;
  uint8_t PageCount() const;
  uint32_t CellAddress(uint8_t page, int row, int column) const;
  uint32_t DisplayedCell(int row, int column) const;
  void SetPageGeometry(uint8_t rows);
  void ScrollPage(uint8_t page, bool up, uint8_t lines, uint8_t attr, TextWindow window);

  Memory& memory_;
  VideoAdapter adapter_;
  std::function<void()> bell_;
};

}  // namespace pc
