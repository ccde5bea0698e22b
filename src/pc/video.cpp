// The video adapter in text mode, after the IBM technical references of the
// MDA, CGA, EGA and VGA and their BIOS listings: video memory at B800h
// (B000h for mode 7), repeating through the adapter's window; the BIOS video
// fields; the page length rounded up to 256 bytes. By adapter: a CGA or MDA
// BIOS keeps no row count (always 25 rows); an EGA or VGA keeps it at
// 0040:0084 and reports its switch settings at 0040:0088.
#include "pc/video.h"

#include <algorithm>
#include <utility>

#include "pc/abi/bda.h"
#include "pc/regs.h"

namespace pc {

namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kNormalAttr = 0x07;
constexpr uint8_t kMaxPages = 8;
constexpr uint8_t kMonoMode = 7;
constexpr uint8_t kScreenRows = 25;

// The cursor a mode set gives: an underline in the cell's last lines.
constexpr uint16_t kColorUnderline = 0x0607;
constexpr uint16_t kMonoUnderline = 0x0B0C;

// 0040:0088: switch settings 9, an enhanced colour display.
constexpr uint8_t kEnhancedDisplaySwitches = 0x09;

constexpr uint8_t kBel = 0x07, kBs = 0x08, kLf = 0x0A, kCr = 0x0D;

struct TextModeInfo {
  uint8_t mode;
  uint8_t columns;
};
constexpr TextModeInfo kTextModes[] = {{0, 40}, {1, 40}, {2, 80}, {3, 80}, {kMonoMode, 80}};

// An EGA or VGA passes any number here, so SetMode depends on finding the mode in kTextModes as
// well.
bool AdapterHasMode(VideoAdapter adapter, uint8_t mode) {
  switch (adapter) {
    case VideoAdapter::Mono:
      return mode == kMonoMode;
    case VideoAdapter::Cga:
      return mode <= 3;
    case VideoAdapter::Ega:
    case VideoAdapter::Vga:
      return true;
  }
  return false;
}

}  // namespace

Video::Video(Memory& memory, VideoAdapter adapter, std::function<void()> bell)
    : memory_(memory), adapter_(adapter), bell_(std::move(bell)) {
  Memory& mem = memory_;
  // The VGA flags must be stored before SetMode, which derives the character height from the scan
  // lines they select: 400 / 25 = 16.
  if (IsEgaOrBetter()) {
    mem.Write8(bda::At(bda::EgaSwitches), kEnhancedDisplaySwitches);
    if (adapter == VideoAdapter::Vga)
      mem.Write8(bda::At(bda::VgaFlags), VgaFlag::Active | VgaFlag::Lines400);
  }
  SetMode(adapter == VideoAdapter::Mono ? kMonoMode : 3, true);
}

VideoAdapter Video::Adapter() const {
  return adapter_;
}

bool Video::IsEgaOrBetter() const {
  return adapter_ == VideoAdapter::Ega || adapter_ == VideoAdapter::Vga;
}

uint8_t Video::Mode() const {
  return memory_.Read8(bda::At(bda::VideoMode));
}

int Video::Columns() const {
  return memory_.Read16(bda::At(bda::VideoColumns));
}

int Video::Rows() const {
  // A CGA or MDA BIOS keeps no row count: always 25.
  if (!IsEgaOrBetter()) return kScreenRows;
  return memory_.Read8(bda::At(bda::VideoRowsMinusOne)) + 1;
}

uint16_t Video::Segment() const {
  return Mode() == kMonoMode ? kMonoTextSegment : kColorTextSegment;
}

// On a VGA the 400-line bit wins over the 200-line bit, and 350 is left when neither is set.
uint16_t Video::ScanLines() const {
  if (adapter_ == VideoAdapter::Ega) return 350;
  const uint8_t flags = memory_.Read8(bda::At(bda::VgaFlags));
  if (flags & VgaFlag::Lines400) return 400;
  if (flags & VgaFlag::Lines200) return 200;
  return 350;
}

uint32_t Video::WindowBytes() const {
  switch (adapter_) {
    case VideoAdapter::Mono:
      return 0x1000;
    case VideoAdapter::Cga:
      return 0x4000;
    default:
      return 0x8000;
  }
}

// Whole pages that fit the window: 16384 / 4096 = 4 for 80x25 on a CGA, while 40x25 on a VGA gives
// 32768 / 2048 = 16 and is held to 8. A zero page length must not reach the division.
uint8_t Video::PageCount() const {
  const uint16_t pageSize = memory_.Read16(bda::At(bda::VideoPageSize));
  if (pageSize == 0) return 1;
  return static_cast<uint8_t>(std::clamp<uint32_t>(WindowBytes() / pageSize, 1, kMaxPages));
}

// A cell is a character byte and then its attribute. In 80x25 colour text, page 1, row 2, column 3
// is 4096 + 163 * 2 = 4422, so B9146h. The column may exceed the row's width, which WriteCells
// relies on.
uint32_t Video::CellAddress(uint8_t page, int row, int column) const {
  const uint32_t pageSize = memory_.Read16(bda::At(bda::VideoPageSize));
  const uint32_t offset = page * pageSize + static_cast<uint32_t>(row * Columns() + column) * 2;
  // Video memory repeats through the adapter's window, as on the real card.
  return (uint32_t{Segment()} << 4) + offset % WindowBytes();
}

// Starts from the page start field rather than the active page number, so it follows whatever
// start is stored there.
uint32_t Video::DisplayedCell(int row, int column) const {
  const uint32_t start = memory_.Read16(bda::At(bda::VideoPageStart));
  const uint32_t offset = start + static_cast<uint32_t>(row * Columns() + column) * 2;
  return (uint32_t{Segment()} << 4) + offset % WindowBytes();
}

uint8_t Video::CharAt(int row, int column) const {
  if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return kBlank;
  return memory_.Read8(DisplayedCell(row, column));
}

uint8_t Video::AttrAt(int row, int column) const {
  if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return kNormalAttr;
  return memory_.Read8(DisplayedCell(row, column) + 1);
}

CursorState Video::Cursor() const {
  Memory& mem = memory_;
  const uint16_t position = CursorPosition(mem.Read8(bda::At(bda::ActivePage)));
  const uint16_t shape = mem.Read16(bda::At(bda::CursorShape));
  return {Regs::Lo(position), Regs::Hi(position), Regs::Hi(shape), Regs::Lo(shape)};
}

// Columns must already be stored. For 40x25, 2000 bytes is 7D0h, which becomes 7FFh and then 800h.
void Video::SetPageGeometry(uint8_t rows) {
  Memory& mem = memory_;
  // The page length is rounded up to 256 bytes: 4096 for 80x25, 8192 for 80x50.
  const uint32_t bytes = uint32_t{rows} * Columns() * 2;
  mem.Write16(bda::At(bda::VideoPageSize), static_cast<uint16_t>((bytes | 0xFF) + 1));
  if (IsEgaOrBetter()) mem.Write8(bda::At(bda::VideoRowsMinusOne), rows - 1);
}

// A refused mode returns before anything is written, so the old one stays whole. Mode and columns
// are stored early because Segment, SetPageGeometry and the clearing read them back.
bool Video::SetMode(uint8_t mode, bool clear) {
  const auto info = std::find_if(std::begin(kTextModes), std::end(kTextModes),
                                 [mode](const TextModeInfo& m) { return m.mode == mode; });
  if (info == std::end(kTextModes) || !AdapterHasMode(adapter_, mode)) return false;
  Memory& mem = memory_;
  mem.Write8(bda::At(bda::VideoMode), mode);
  mem.Write16(bda::At(bda::VideoColumns), info->columns);
  mem.Write16(bda::At(bda::VideoPageStart), 0);
  mem.Write8(bda::At(bda::ActivePage), 0);
  for (uint8_t page = 0; page < kMaxPages; ++page)
    mem.Write16(bda::At(bda::CursorPositions + page * 2), 0);
  mem.Write16(bda::At(bda::CursorShape), mode == kMonoMode ? kMonoUnderline : kColorUnderline);
  mem.Write16(bda::At(bda::CrtcPort), mode == kMonoMode ? kMonoCrtc : kColorCrtc);
  if (IsEgaOrBetter()) {
    mem.Write16(bda::At(bda::CharacterHeight), ScanLines() / kScreenRows);
    mem.Write8(bda::At(bda::EgaMisc), EgaMisc::Memory256K | (clear ? 0 : EgaMisc::NoClear));
  }
  SetPageGeometry(kScreenRows);
  // Blanks the whole window, not just page 0, so the other pages start empty too.
  if (clear) {
    const uint32_t base = uint32_t{Segment()} << 4;
    for (uint32_t at = 0; at < WindowBytes(); at += 2) {
      mem.Write8(base + at, kBlank);
      mem.Write8(base + at + 1, kNormalAttr);
    }
  }
  return true;
}

// Text and cursor positions stay; only the geometry and cursor shape change. Partial rows are
// dropped, so 350 / 8 gives 43. height is a divisor and must not be 0.
bool Video::LoadFont(uint8_t height) {
  if (!IsEgaOrBetter() || (height == 16 && adapter_ != VideoAdapter::Vga)) return false;
  Memory& mem = memory_;
  mem.Write16(bda::At(bda::CharacterHeight), height);
  SetPageGeometry(static_cast<uint8_t>(ScanLines() / height));
  const bool mono = Mode() == kMonoMode && height > 8;
  mem.Write16(bda::At(bda::CursorShape), mono ? kMonoUnderline : kColorUnderline);
  return true;
}

void Video::SetCursorShape(uint8_t startLine, uint8_t endLine) {
  memory_.Write16(bda::At(bda::CursorShape), static_cast<uint16_t>(startLine << 8 | endLine));
}

void Video::SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  // The BIOS data area has eight cursor words; a higher page would write over the fields after
  // them.
  if (page >= kMaxPages) return;
  memory_.Write16(bda::At(bda::CursorPositions + page * 2),
                  static_cast<uint16_t>(row << 8 | column));
}

uint16_t Video::CursorPosition(uint8_t page) const {
  if (page >= kMaxPages) return 0;
  return memory_.Read16(bda::At(bda::CursorPositions + page * 2));
}

// Page 2 of 80x25 starts at 2 * 4096 = 2000h. Refusing pages beyond PageCount keeps the start
// inside the window.
bool Video::SetActivePage(uint8_t page) {
  if (page >= PageCount()) return false;
  Memory& mem = memory_;
  mem.Write8(bda::At(bda::ActivePage), page);
  mem.Write16(bda::At(bda::VideoPageStart),
              static_cast<uint16_t>(page * mem.Read16(bda::At(bda::VideoPageSize))));
  return true;
}

void Video::Scroll(bool up, uint8_t lines, uint8_t attr, TextWindow window) {
  ScrollPage(memory_.Read8(bda::At(bda::ActivePage)), up, lines, attr, window);
}

// The window is cut to the screen, and one left empty does nothing. The row order keeps a source
// row from being overwritten before it is copied. Rows 5 to 10 down by 2: row 10 takes 8, row 7
// takes 5, and rows 6 and 5, whose sources 4 and 3 are outside, are blanked.
void Video::ScrollPage(uint8_t page, bool up, uint8_t lines, uint8_t attr, TextWindow w) {
  const int bottom = std::min<int>(w.bottom, Rows() - 1),
            right = std::min<int>(w.right, Columns() - 1);
  if (w.top > bottom || w.left > right) return;
  const int height = bottom - w.top + 1;
  // A shift of the full height puts every source row outside the window, which is how 0 or too
  // many lines blanks it.
  const int shift = lines == 0 || lines > height ? height : lines;
  Memory& mem = memory_;
  for (int i = 0; i < height; ++i) {
    // Up: rows are filled top first from below; down: bottom first from above.
    const int row = up ? w.top + i : bottom - i;
    const int from = up ? row + shift : row - shift;
    const bool fromInside = up ? from <= bottom : from >= w.top;
    for (int column = w.left; column <= right; ++column) {
      const uint32_t to = CellAddress(page, row, column);
      if (fromInside) {
        const uint32_t src = CellAddress(page, from, column);
        mem.Write8(to, mem.Read8(src));
        mem.Write8(to + 1, mem.Read8(src + 1));
      } else {
        mem.Write8(to, kBlank);
        mem.Write8(to + 1, attr);
      }
    }
  }
}

uint16_t Video::ReadCell(uint8_t page) const {
  const uint16_t position = CursorPosition(page);
  const uint32_t at = CellAddress(page, Regs::Hi(position), Regs::Lo(position));
  return memory_.Read16(at);
}

// With 80 columns and the cursor at row 1, column 78, first is 158; a count of 4 fills cells 158
// to 161, ending at row 2, column 1. Nothing scrolls.
void Video::WriteCells(uint8_t page, uint8_t ch, std::optional<uint8_t> attr, uint16_t count) {
  const uint16_t position = CursorPosition(page);
  Memory& mem = memory_;
  // Cells follow each other in memory across row ends, as the BIOS writes them.
  const uint32_t first = static_cast<uint32_t>(Regs::Hi(position) * Columns() + Regs::Lo(position));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = CellAddress(page, 0, static_cast<int>(first + i));
    mem.Write8(at, ch);
    if (attr) mem.Write8(at + 1, *attr);
  }
}

void Video::Teletype(uint8_t page, uint8_t ch) {
  const uint16_t position = CursorPosition(page);
  const int lastRow = Rows() - 1, columns = Columns();
  // The stored cursor may lie off the screen, for instance after LoadFont has reduced the rows, so
  // it is pulled in to the last row and column.
  int row = std::min<int>(Regs::Hi(position), lastRow);
  int column = std::min<int>(Regs::Lo(position), columns - 1);
  bool lineFeed = false;
  switch (ch) {
    case kBel:
      // The bell may be empty. Returning after it leaves the stored cursor untouched.
      if (bell_) bell_();
      return;
    case kBs:
      if (column > 0) --column;
      break;
    case kCr:
      column = 0;
      break;
    case kLf:
      lineFeed = true;
      break;
    default:
      memory_.Write8(CellAddress(page, row, column), ch);
      // The cell keeps its attribute. Filling column 79 of 80 wraps to column 0 at once and asks
      // for a line feed, so writing the bottom right cell scrolls the screen immediately.
      if (++column == columns) {
        column = 0;
        lineFeed = true;
      }
      break;
  }
  if (lineFeed) {
    if (row < lastRow) {
      ++row;
    } else {
      // The new bottom row takes the attribute found at the cursor.
      const uint8_t attr = memory_.Read8(CellAddress(page, row, column) + 1);
      // Scrolls the page being written, which need not be the displayed one.
      ScrollPage(page, true, 1, attr,
                 {0, 0, static_cast<uint8_t>(lastRow), static_cast<uint8_t>(columns - 1)});
    }
  }
  SetCursorPosition(page, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

}  // namespace pc
