#include "pc/host/screenview.h"

#include <algorithm>

namespace pc {

int ViewTop(int shownTop, int cursorRow, int screenRows, int terminalRows) {
  const int lowest = std::max(0, screenRows - std::max(terminalRows, 1));
  int top = std::clamp(shownTop, 0, lowest);
  // The view moves only as far as the cursor needs, so that a door typing
  // along its last row does not shake the rows above it.
  const int row = std::clamp(cursorRow, 0, std::max(screenRows - 1, 0));
  if (row < top) top = row;
  if (row >= top + terminalRows) top = row - terminalRows + 1;
  return std::clamp(top, 0, lowest);
}

}  // namespace pc
