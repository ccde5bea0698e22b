/*
 * Finds what changed on the screen at two levels. VideoChangeCheck compares raw video memory and
 * BIOS fields without decoding them; CaptureFrame decodes the screen into cells, and ScreenShadow
 * lists those that differ from the frame before. Both classes keep their own copy and a valid_
 * flag, which is false until the first comparison.
 */
#include "pc/host/screenshadow.h"

#include <cstring>

#include "pc/machine.h"
#include "pc/memory.h"

namespace pc {

namespace {
constexpr uint8_t kMonochromeMode = 7;

bool SameCursor(const CursorState& a, const CursorState& b) {
  return a.column == b.column && a.row == b.row && a.startLine == b.startLine &&
         a.endLine == b.endLine;
}
}  // namespace

bool VideoChangeCheck::Changed(Machine& machine) {
  Memory& memory = machine.Mem();
  Fields fields;
  uint8_t* to = fields.data();
  // Packs the half-open ranges one after another; their lengths add up to kFieldBytes.
  for (auto [first, end] : kVideoFields) {
    std::memcpy(to, memory.At(kBiosDataSegment, first), end - first);
    to += end - first;
  }
  const uint8_t* window = memory.At(machine.Vid().Segment(), 0);
  if (valid_ && fields == fields_ && std::memcmp(window_.data(), window, kVideoWindow) == 0) {
    return false;
  }
  std::memcpy(window_.data(), window, kVideoWindow);
  fields_ = fields;
  valid_ = true;
  return true;
}

void CaptureFrame(const Video& video, ScreenFrame& frame) {
  frame.rows = video.Rows();
  frame.columns = video.Columns();
  // Sized before the pointer is taken, since resize may move the cells. "A" in attribute 1Fh
  // becomes 0x1F41.
  frame.cells.resize(static_cast<size_t>(frame.rows) * static_cast<size_t>(frame.columns));
  uint16_t* cell = frame.cells.data();
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.columns; ++c) {
      *cell++ = static_cast<uint16_t>(video.CharAt(r, c) | (video.AttrAt(r, c) << 8));
    }
  }
  frame.cursor = video.Cursor();
  frame.monochrome = video.Mode() == kMonochromeMode;
}

// Takes the frame as drawn at once, so the caller must draw the changes or call Invalidate. The
// result is overwritten by the next call. With 80 columns, row 2, column 5 is listed as 165.
const ScreenShadow::Changes& ScreenShadow::Compare(const ScreenFrame& frame) {
  changes_.cells.clear();
  changes_.everything = !valid_ || frame.rows != drawn_.rows || frame.columns != drawn_.columns ||
                        frame.monochrome != drawn_.monochrome;
  changes_.cursor = changes_.everything || !SameCursor(frame.cursor, drawn_.cursor);
  // Equal rows and columns make both cell arrays the same length, which the memcmp needs.
  if (!changes_.everything &&
      std::memcmp(frame.cells.data(), drawn_.cells.data(), frame.cells.size() * 2) != 0) {
    for (size_t i = 0; i < frame.cells.size(); ++i) {
      if (frame.cells[i] != drawn_.cells[i]) changes_.cells.push_back(static_cast<int>(i));
    }
  }
  drawn_ = frame;
  valid_ = true;
  return changes_;
}

}  // namespace pc
