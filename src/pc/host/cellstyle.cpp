#include "pc/host/cellstyle.h"

namespace pc {

namespace Attr {
constexpr uint8_t Foreground = 0x07;
constexpr uint8_t Intensity = 0x08;
constexpr uint8_t Background = 0x70;
constexpr uint8_t Blink = 0x80;
}  // namespace Attr

// Cursor start line bit 5: the CRTC shows no cursor.
constexpr uint8_t kCursorOff = 0x20;

CellStyle StyleOf(uint8_t attribute, bool monochrome, TerminalColours colours) {
  CellStyle style;
  const uint8_t fg = attribute & Attr::Foreground;
  const uint8_t bg = (attribute & Attr::Background) >> 4;
  const bool bright = attribute & Attr::Intensity;
  style.blink = attribute & Attr::Blink;
  if (monochrome) {
    // The monochrome adapter knows normal, underlined, reverse and nothing.
    style.foreground = bright ? 15 : 7;
    style.bold = bright && colours != TerminalColours::Sixteen;
    if (fg == 0 && bg == 7) {
      style.reverse = true;
    } else if (fg == 0 && bg == 0) {
      style.invisible = true;
    } else if (fg == 1 && bg == 0) {
      style.underline = true;
    }
    return style;
  }
  switch (colours) {
    case TerminalColours::Sixteen:
      style.foreground = attribute & (Attr::Foreground | Attr::Intensity);
      style.background = bg;
      break;
    case TerminalColours::Eight:
      style.foreground = fg;
      style.background = bg;
      style.bold = bright;
      break;
    case TerminalColours::None:
      style.bold = bright;
      style.reverse = bg != 0;
      style.invisible = fg == bg;
      break;
  }
  return style;
}

CursorLook LookOf(const CursorState& cursor) {
  if (cursor.startLine & kCursorOff) return CursorLook::Hidden;
  // A VGA shows nothing when the start line is below the end line.
  const int start = cursor.startLine & 0x1F, end = cursor.endLine & 0x1F;
  if (start > end) return CursorLook::Hidden;
  // A terminal has two shapes: what fills half the cell or more (0-7, 4-7)
  // is a block, the usual 6-7 (13-14 with 16-line characters) an underline.
  return (end - start + 1) * 2 >= end + 1 ? CursorLook::Block : CursorLook::Underline;
}

int TerminalColour(uint8_t pcColour) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pcColour & 7] + (pcColour & 8);
}

}  // namespace pc
