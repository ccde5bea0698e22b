// A machine's text screen drawn on a terminal with ncursesw: code page 437 as
// Unicode glyphs, the PC colours as far as the terminal has them, blink and
// the hardware cursor. Only the cells that changed are drawn; a terminal
// shorter than the screen shows the rows around the cursor. The door's own
// terminal console and the sysop's console program both draw with it.
#pragma once
#include <curses.h>

#include <cstdio>

#include "pc/host/cellstyle.h"
#include "pc/host/screenshadow.h"

namespace pc {

class CursesScreen {
 public:
  CursesScreen() = default;
  ~CursesScreen() { Stop(); }
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  // Takes over the terminal on out and in: raw, every key to the program,
  // nothing echoed. False when the terminal cannot be used.
  bool Start(FILE* out, FILE* in);
  void Stop();
  bool Started() const { return screen_ != nullptr; }
  // The terminal's own modes back for a while (a program runs on it); Resume
  // takes it again and draws every cell afresh at the next Draw.
  void Suspend();
  void Resume();
  // The terminal changed its size (SIGWINCH): taken from the descriptor.
  void Resize(int fd);
  // Draws what differs from the frame drawn last.
  void Draw(const ScreenFrame& frame);
  // The next Draw draws every cell.
  void RedrawAll() { shadow_.Invalidate(); }
  void Beep() const;
  // A frame was larger than the terminal: not all of it was in sight.
  bool ShowedPart() const { return showedPart_; }
  int TerminalRows() const;
  int TerminalColumns() const;

 private:
  void SetUpColours();
  void FollowCursor(const ScreenFrame& frame);
  void DrawCell(const ScreenFrame& frame, int index);
  void PlaceCursor(const ScreenFrame& frame);
  void FitPairs(CellStyle& style) const;
  short PairOf(const CellStyle& style) const;

  SCREEN* screen_ = nullptr;
  ScreenShadow shadow_;
  TerminalColours colours_ = TerminalColours::None;
  int cursorVisibility_ = -1;  // as last given to curs_set
  int viewTop_ = 0;            // the screen row on the terminal's first row
  bool showedPart_ = false;
};

}  // namespace pc
