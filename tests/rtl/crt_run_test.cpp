/*
 * Checks that a string written in one call leaves the same screen as its bytes written singly.
 * Each case runs twice from the same starting state, once each way, and the snapshots of video
 * memory and cursor are compared. The table is gone through with direct video on and then off.
 */
#include <string>
#include <vector>

#include "pc/cpu.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "rtl/crt.h"
#include "support/fixture.h"

namespace {

namespace crt = rtl::crt;

struct Screen {
  std::vector<uint8_t> cells;
  uint8_t column, row;
  bool operator==(const Screen&) const = default;
};

Screen Take() {
  const pc::Video& v = pc::TheMachine().Vid();
  Screen s{{}, crt::WhereX(), crt::WhereY()};
  // Two bytes a cell, character and attribute, so colours are compared too; 80 by 25 gives 4000
  // bytes.
  for (int i = 0; i < v.Columns() * v.Rows() * 2; ++i)
    s.cells.push_back(pc::Peek(v.Segment(), static_cast<uint16_t>(i)));
  return s;
}

class CrtRunTest : public MachineTest {};

// A run written in one piece leaves the screen as the same bytes written one
// at a time: wrapping at the window's edge, the controls, scrolling.
TEST_F(CrtRunTest, RunWriteActsAsByteWrites) {
  struct Case {
    // The cursor is relative to the window: {10, 5, 30, 8, 21, 4} starts at screen column 30, row
    // 8.
    uint8_t x1, y1, x2, y2;  // the window
    uint8_t column, row;     // the cursor before
    std::string bytes;
  };
  const std::string line = "The quick brown fox jumps over the lazy dog. ";
  const Case cases[] = {
      {1, 1, 80, 25, 1, 1, line + line + "\r\nnext" + line},
      {1, 1, 80, 25, 75, 25, "wrap at the bottom right scrolls\n\nand on"},
      {1, 3, 80, 25, 1, 23, line + "\n" + line + line + "\r\n"},
      {10, 5, 30, 8, 19, 2, line + line + "\b\b\bBS\rCR\x07" + line},
      {10, 5, 30, 8, 21, 4, "x"},  // the last cell of the window
      {1, 1, 80, 25, 1, 1, std::string("\x00\x01\x1b\xb0\xff\x09", 6)},
  };
  for (const bool direct : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.bytes + (direct ? " (direct)" : " (BIOS)"));
      std::vector<Screen> screens;
      for (const bool inOnePiece : {true, false}) {
        crt::StartCrt();
        crt::Crt().directVideo = direct;
        crt::Crt().textAttr = 0x07;
        // Cleared in 07h, while TextColor(14) below makes the attribute 0Eh, so even a written
        // space differs from an untouched cell.
        crt::ClrScr();
        crt::Window(c.x1, c.y1, c.x2, c.y2);
        crt::TextColor(14);
        crt::GotoXY(c.column, c.row);
        if (inOnePiece) {
          crt::Write(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        } else {
          for (char b : c.bytes) crt::WriteChar(static_cast<uint8_t>(b));
        }
        screens.push_back(Take());
      }
      EXPECT_EQ(screens[0], screens[1]);
    }
  }
}

}  // namespace
