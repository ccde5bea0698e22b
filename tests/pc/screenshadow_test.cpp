/*
 * Feeds frames to a ScreenShadow and checks what each Compare reports as different from the frame
 * before: the whole screen, single cells, the cursor or nothing. Compare also remembers the frame
 * it was given, so the order of calls within a test matters.
 */
#include "pc/host/screenshadow.h"

#include <gtest/gtest.h>

namespace {

using Cells = std::vector<int>;

pc::ScreenFrame Frame(int rows, int columns) {
  pc::ScreenFrame f;
  f.rows = rows;
  f.columns = columns;
  // A cell holds the attribute in its high byte and the character in its low byte, so 0x0720 is a
  // space in attribute 7.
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
  pc::ScreenFrame mono = Frame(50, 80);
  mono.monochrome = true;
  EXPECT_TRUE(shadow.Compare(mono).everything);
  // mono was just compared, so without this call the next Compare would report nothing.
  shadow.Invalidate();
  EXPECT_TRUE(shadow.Compare(mono).everything);
  EXPECT_FALSE(shadow.Compare(mono).Any());
}

}  // namespace
