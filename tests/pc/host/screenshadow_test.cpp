/*
 * Checks two ways of finding out whether the screen must be redrawn. A ScreenShadow compares a
 * frame with the one given before and names the cells that differ; a VideoChangeCheck watches the
 * machine's memory and answers only yes or no. Both report a change on first use and after
 * Invalidate, and none when asked again with nothing altered, so the order of calls in a test
 * matters.
 */
#include "pc/host/screenshadow.h"

#include <gtest/gtest.h>

#include "pc/cpu.h"
#include "support/fixture.h"

namespace {

using Cells = std::vector<int>;

// A blank screen: a cell has its attribute in the high byte and its character in the low byte, so
// 0x0720 is a space with attribute 0x07.
pc::ScreenFrame Frame(int rows, int columns) {
  pc::ScreenFrame f;
  f.rows = rows;
  f.columns = columns;
  f.cells.assign(static_cast<size_t>(rows * columns), 0x0720);
  f.cursor = {0, 0, 6, 7};
  return f;
}

TEST(ScreenShadow, FirstFrameWholeThenOnlyWhatChanged) {
  pc::ScreenShadow shadow;
  pc::ScreenFrame f = Frame(2, 3);
  EXPECT_TRUE(shadow.Compare(f).everything);

  const auto& same = shadow.Compare(f);
  EXPECT_FALSE(same.Any());

  f.cells[4] = 0x0741;  // a character
  f.cells[5] = 0x1F20;  // an attribute alone
  const auto& two = shadow.Compare(f);
  EXPECT_FALSE(two.everything);
  EXPECT_FALSE(two.cursor);
  // Cells are numbered row by row from 0, so in two rows of three, 4 and 5 are the last two of the
  // second row.
  EXPECT_EQ(two.cells, (Cells{4, 5}));
  EXPECT_FALSE(shadow.Compare(f).Any());
}

TEST(ScreenShadow, CursorMovesAndShapesAlone) {
  pc::ScreenShadow shadow;
  pc::ScreenFrame f = Frame(2, 3);
  shadow.Compare(f);
  f.cursor.column = 2;
  const auto& moved = shadow.Compare(f);
  EXPECT_TRUE(moved.cursor);
  EXPECT_TRUE(moved.cells.empty());
  EXPECT_FALSE(moved.everything);
  f.cursor.startLine = 0x20;
  EXPECT_TRUE(shadow.Compare(f).cursor);
  EXPECT_FALSE(shadow.Compare(f).Any());
}

TEST(ScreenShadow, AnotherShapeOfScreenOrAClearedTerminalRedrawsAll) {
  pc::ScreenShadow shadow;
  shadow.Compare(Frame(25, 80));
  EXPECT_TRUE(shadow.Compare(Frame(50, 80)).everything);
  EXPECT_FALSE(shadow.Compare(Frame(50, 80)).Any());
  // The size matches the frame before, so the monochrome flag alone must force the full redraw.
  pc::ScreenFrame mono = Frame(50, 80);
  mono.monochrome = true;
  EXPECT_TRUE(shadow.Compare(mono).everything);
  shadow.Invalidate();
  EXPECT_TRUE(shadow.Compare(mono).everything);
  EXPECT_FALSE(shadow.Compare(mono).Any());
}

class VideoChangeCheckTest : public MachineTest {};

TEST_F(VideoChangeCheckTest, SeesVideoMemoryAndTheBiosVideoFieldsOnly) {
  pc::Machine& m = pc::TheMachine();
  pc::VideoChangeCheck check;
  EXPECT_TRUE(check.Changed(m));
  EXPECT_FALSE(check.Changed(m));

  const std::pair<uint16_t, uint16_t> shown[] = {
      {0xB800, 0x0000},  // the first cell
      {0xB800, 0x0F9F},  // the last attribute of 80x25
      {0xB800, 0x7FFF},  // the last byte of the highest page
      {0x0040, 0x0050},  // the cursor of page 0
      {0x0040, 0x0061},  // the cursor's start line
      {0x0040, 0x004E},  // the displayed page's start
      {0x0040, 0x0084},  // rows less one
  };
  for (auto [segment, offset] : shown) {
    // XOR with a non-zero value changes the byte whatever it held, which writing a fixed value
    // could not promise.
    pc::Poke(segment, offset, static_cast<uint8_t>(pc::Peek(segment, offset) ^ 0x5A));
    EXPECT_TRUE(check.Changed(m)) << std::hex << segment << ":" << offset;
    EXPECT_FALSE(check.Changed(m)) << std::hex << segment << ":" << offset;
  }

  pc::Poke(0x5000, 0x0000, 0xAA);  // ordinary memory
  pc::Poke(0x0040, 0x001C, 0x30);  // the keyboard ring's tail
  pc::Poke(0x0040, 0x006C, 0x01);  // the tick count
  EXPECT_FALSE(check.Changed(m));

  check.Invalidate();
  EXPECT_TRUE(check.Changed(m));
}

}  // namespace
