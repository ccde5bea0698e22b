// The rows a terminal shorter than the screen shows follow the cursor.
#include "pc/host/screenview.h"

#include <gtest/gtest.h>

namespace {

struct ViewCase {
  int shownTop, cursorRow, screenRows, terminalRows;
  int top;
};

TEST(ScreenViewTest, ShowsTheCursorsRowAndMovesNoFurtherThanItNeeds) {
  const ViewCase cases[] = {
      {0, 24, 25, 25, 0},   // the terminal holds the screen
      {0, 24, 25, 80, 0},   // and more
      {0, 10, 25, 24, 0},   // the cursor among the top rows
      {0, 24, 25, 24, 1},   // the prompt on the last row of 25 in 24 rows
      {0, 24, 25, 23, 2},   // tmux with its status line in 24 rows
      {1, 12, 25, 24, 1},   // the cursor in sight: the view stays
      {1, 0, 25, 24, 0},    // a clear homes the cursor and the view
      {0, 49, 50, 24, 26},  // 50 lines
      {26, 30, 25, 24, 1},  // back to 25 lines: no row below the screen is shown
      {0, 200, 25, 24, 1},  // a cursor off the screen: the bottom rows
  };
  for (const ViewCase& c : cases) {
    EXPECT_EQ(pc::ViewTop(c.shownTop, c.cursorRow, c.screenRows, c.terminalRows), c.top)
        << "shown from " << c.shownTop << ", cursor on " << c.cursorRow << ", " << c.screenRows
        << " rows in " << c.terminalRows;
  }
}

}  // namespace
