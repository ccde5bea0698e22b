// Which of the screen's rows a terminal shorter than the screen shows: the
// top rows while the cursor is among them, else the rows that bring the
// cursor's row into sight, so that the sysop always sees where the door
// types and asks.
#pragma once

namespace pc {

// The first screen row shown, given the one shown so far.
int ViewTop(int shownTop, int cursorRow, int screenRows, int terminalRows);

}  // namespace pc
