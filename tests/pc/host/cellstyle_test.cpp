/*
 * Checks how PC text attributes, colour numbers and cursor shapes become what a terminal can show.
 * The tests walk tables of inputs and expected results. An attribute is tried at different colour
 * depths and with the monochrome flag, because the same byte gives different styles under them.
 */
#include "pc/host/cellstyle.h"

#include <gtest/gtest.h>

namespace {

using pc::CellStyle;
using pc::TerminalColours;

CellStyle Colours(uint8_t fg, uint8_t bg) {
  CellStyle s;
  s.foreground = fg;
  s.background = bg;
  return s;
}
// Works on a copy, so calls can nest to set two flags at once.
CellStyle With(CellStyle s, bool CellStyle::*flag) {
  s.*flag = true;
  return s;
}

struct StyleCase {
  uint8_t attribute;
  bool monochrome;
  TerminalColours colours;
  CellStyle style;
};

TEST(CellStyle, AttributesByWhatTheTerminalHas) {
  const auto sixteen = TerminalColours::Sixteen, eight = TerminalColours::Eight,
             none = TerminalColours::None;
  // Without monochrome, 0x8C on sixteen colours splits into foreground 12, background 0 and the
  // top bit as blink. On eight colours foreground 14 becomes 6 plus bold. On none, 0x11 has equal
  // halves and expects both reverse and invisible.
  const StyleCase cases[] = {
      {0x07, false, sixteen, Colours(7, 0)},
      {0x1E, false, sixteen, Colours(14, 1)},  // yellow on blue
      {0x4F, false, sixteen, Colours(15, 4)},
      {0x8C, false, sixteen, With(Colours(12, 0), &CellStyle::blink)},
      {0xF0, false, sixteen, With(Colours(0, 7), &CellStyle::blink)},
      {0x1E, false, eight, With(Colours(6, 1), &CellStyle::bold)},  // bright by bold
      {0x06, false, eight, Colours(6, 0)},
      {0x07, false, none, Colours(7, 0)},
      {0x0F, false, none, With(Colours(7, 0), &CellStyle::bold)},
      {0x70, false, none, With(Colours(7, 0), &CellStyle::reverse)},
      {0x11, false, none, With(With(Colours(7, 0), &CellStyle::reverse), &CellStyle::invisible)},
      // The monochrome adapter's own meanings.
      {0x07, true, sixteen, Colours(7, 0)},
      {0x0F, true, sixteen, Colours(15, 0)},
      {0x0F, true, eight, With(Colours(15, 0), &CellStyle::bold)},
      {0x01, true, sixteen, With(Colours(7, 0), &CellStyle::underline)},
      {0x09, true, sixteen, With(Colours(15, 0), &CellStyle::underline)},
      {0x70, true, sixteen, With(Colours(7, 0), &CellStyle::reverse)},
      {0x00, true, sixteen, With(Colours(7, 0), &CellStyle::invisible)},
      {0x87, true, sixteen, With(Colours(7, 0), &CellStyle::blink)},
  };
  for (const StyleCase& c : cases) {
    EXPECT_EQ(pc::StyleOf(c.attribute, c.monochrome, c.colours), c.style)
        << "attribute " << std::hex << int{c.attribute} << " mono " << c.monochrome << " colours "
        << static_cast<int>(c.colours);
  }
}

TEST(CellStyle, PcColoursInTheTerminalsOrder) {
  // Bits 0 and 2 trade places and the others stay: 6 (110) becomes 3 (011), and 14 becomes 11.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(pc::TerminalColour(static_cast<uint8_t>(c)), expected[c]);
}

TEST(CellStyle, CursorShapes) {
  using pc::CursorLook;
  const std::pair<pc::CursorState, CursorLook> cases[] = {
      {{0, 0, 6, 7}, CursorLook::Underline}, {{0, 0, 13, 14}, CursorLook::Underline},
      {{0, 0, 0, 7}, CursorLook::Block},     {{0, 0, 4, 7}, CursorLook::Block},
      {{0, 0, 0, 15}, CursorLook::Block},    {{0, 0, 0x20, 0}, CursorLook::Hidden},
      {{0, 0, 0x26, 7}, CursorLook::Hidden}, {{0, 0, 7, 6}, CursorLook::Hidden},
  };
  for (const auto& [cursor, look] : cases) {
    EXPECT_EQ(pc::LookOf(cursor), look) << int{cursor.startLine} << "-" << int{cursor.endLine};
  }
}

}  // namespace
