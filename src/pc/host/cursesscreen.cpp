#include "pc/host/cursesscreen.h"

#include <langinfo.h>
#include <sys/ioctl.h>

#include <clocale>
#include <cstring>

#include "pc/host/cp437.h"
#include "pc/host/screenview.h"

namespace pc {

namespace {

// The glyphs need a UTF-8 locale; a terminal today speaks UTF-8 even where
// the environment names none.
void UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

bool CursesScreen::Start(FILE* out, FILE* in) {
  if (screen_) return true;
  UseUtf8Locale();
  screen_ = newterm(nullptr, out, in);
  if (!screen_) return false;
  set_term(screen_);
  raw();  // every key reaches the program, Ctrl-C and Ctrl-Z included, as on a PC
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // the keys are decoded by the program, modifiers and all
  typeahead(-1);          // draw even while keys are waiting
  leaveok(stdscr, FALSE);
  SetUpColours();
  erase();
  RedrawAll();
  cursorVisibility_ = -1;
  return true;
}

void CursesScreen::Stop() {
  if (!screen_) return;
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
}

void CursesScreen::Suspend() {
  if (screen_) endwin();
}

void CursesScreen::Resume() {
  if (!screen_) return;
  // The program left the terminal as it liked: every cell afresh.
  clearok(curscr, TRUE);
  RedrawAll();
}

void CursesScreen::Resize(int fd) {
  if (!screen_) return;
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  RedrawAll();
}

void CursesScreen::Beep() const {
  if (screen_) beep();
}

int CursesScreen::TerminalRows() const {
  return LINES;
}
int CursesScreen::TerminalColumns() const {
  return COLS;
}

void CursesScreen::SetUpColours() {
  colours_ = TerminalColours::None;
  if (!has_colors() || start_color() == ERR) return;
  // Pair 0 is ncurses' own, so black on black has none: 64 pairs do for 8
  // colours, as screen, tmux and the Linux console have.
  if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
    colours_ = TerminalColours::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    colours_ = TerminalColours::Eight;
  } else {
    return;
  }
  const int foregrounds = colours_ == TerminalColours::Sixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = bg == 0 ? 1 : 0; fg < foregrounds; ++fg) {
      init_pair(static_cast<short>(bg * foregrounds + fg),
                static_cast<short>(TerminalColour(static_cast<uint8_t>(fg))),
                static_cast<short>(TerminalColour(static_cast<uint8_t>(bg))));
    }
  }
}

void CursesScreen::FitPairs(CellStyle& style) const {
  if (colours_ == TerminalColours::None || style.foreground != 0 || style.background != 0) return;
  // Black on black has no pair: a blank in grey on black. Dark grey on
  // black, bold black on 8 colours, is drawn in grey.
  style.invisible = style.invisible || !style.bold;
  style.foreground = 7;
  style.bold = false;
}

short CursesScreen::PairOf(const CellStyle& style) const {
  switch (colours_) {
    case TerminalColours::Sixteen:
      return static_cast<short>(style.background * 16 + style.foreground);
    case TerminalColours::Eight:
      return static_cast<short>(style.background * 8 + (style.foreground & 7));
    case TerminalColours::None:
      break;
  }
  return 0;
}

void CursesScreen::Draw(const ScreenFrame& frame) {
  if (!screen_) return;
  FollowCursor(frame);
  const ScreenShadow::Changes& changes = shadow_.Compare(frame);
  if (!changes.Any()) return;
  if (changes.everything) {
    erase();
    for (int i = 0; i < frame.rows * frame.columns; ++i) DrawCell(frame, i);
  } else {
    for (int i : changes.cells) DrawCell(frame, i);
  }
  PlaceCursor(frame);
  refresh();
}

void CursesScreen::FollowCursor(const ScreenFrame& frame) {
  if (frame.rows > LINES || frame.columns > COLS) showedPart_ = true;
  const int top = ViewTop(viewTop_, frame.cursor.row, frame.rows, LINES);
  if (top == viewTop_) return;
  viewTop_ = top;
  shadow_.Invalidate();  // every row moves
}

void CursesScreen::DrawCell(const ScreenFrame& frame, int index) {
  const int row = index / frame.columns - viewTop_, column = index % frame.columns;
  if (row < 0 || row >= LINES || column >= COLS) return;
  const uint16_t cell = frame.cells[static_cast<size_t>(index)];
  CellStyle style = StyleOf(static_cast<uint8_t>(cell >> 8), frame.monochrome, colours_);
  FitPairs(style);
  wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(static_cast<uint8_t>(cell))), 0};
  if (style.invisible) glyph[0] = L' ';
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.underline) attrs |= A_UNDERLINE;
  if (style.reverse) attrs |= A_REVERSE;
  cchar_t shown;
  setcchar(&shown, glyph, attrs, PairOf(style), nullptr);
  // The bottom right cell cannot advance the cursor and reports it; it is drawn all the same.
  mvadd_wch(row, column, &shown);
}

void CursesScreen::PlaceCursor(const ScreenFrame& frame) {
  const CursorState& cursor = frame.cursor;
  const CursorLook look = LookOf(cursor);
  const int row = cursor.row - viewTop_;
  const bool onScreen = cursor.row < frame.rows && cursor.column < frame.columns && row >= 0 &&
                        row < LINES && cursor.column < COLS;
  const int visibility = look == CursorLook::Hidden || !onScreen ? 0
                         : look == CursorLook::Block             ? 2
                                                                 : 1;
  if (visibility != cursorVisibility_) {
    curs_set(visibility);
    cursorVisibility_ = visibility;
  }
  if (onScreen) move(row, cursor.column);
}

}  // namespace pc
