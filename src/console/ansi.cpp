#include "console/ansi.h"

#include <array>

#include "console/ansi_parser.h"
#include "console/ansi_rendition.h"
#include "rtl/crt.h"

namespace console {

namespace crt = rtl::crt;

namespace {

// The clearing operations work on a fixed 80 x 25 screen, whatever the mode.
constexpr int kScreenWidth = 80;
constexpr int kScreenHeight = 25;

// The parser's screen on the console window, through the CRT unit. The
// colour state is the console's text attribute, which the rest of the door
// sets too.
class CrtScreen {
 public:
  void Print(uint8_t b) { crt::WriteChar(b); }
  void Print(const uint8_t* bytes, size_t count) { crt::Write(bytes, count); }
  void LineFeed();
  void Beep() { console::Beep(); }
  void Clear(ClearArea area);
  void MoveBy(int columns, int rows) { MoveTo(crt::WhereX() + columns, crt::WhereY() + rows); }
  void MoveTo(int column, int row);
  CursorPosition Cursor() { return {crt::WhereX(), crt::WhereY()}; }
  uint8_t Attribute() { return crt::Crt().textAttr; }
  void SetAttribute(uint8_t a) { crt::Crt().textAttr = a; }

 private:
  void ClearRowSpan(int a, int b);
  void ClearRegion(int x1, int y1, int x2, int y2);
};

int WindowWidth() {
  return crt::Crt().windMaxX - crt::Crt().windMinX + 1;
}
int WindowHeight() {
  return crt::Crt().windMaxY - crt::Crt().windMinY + 1;
}

// A target below 1 becomes 1; one past the window's right or bottom edge
// leaves the cursor where it is.
void CrtScreen::MoveTo(int column, int row) {
  if (column < 1) column = 1;
  if (row < 1) row = 1;
  if (column > WindowWidth() || row > WindowHeight()) return;
  crt::GotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

// A row that scrolls in for this LF is blank on black.
void CrtScreen::LineFeed() {
  const uint8_t remembered = Attribute();
  SetAttribute(remembered & ansi::Attr::Low);
  crt::WriteChar(ansi::Ascii::Lf);
  SetAttribute(remembered);
}

void CrtScreen::ClearRowSpan(int a, int b) {
  MoveTo(a, crt::WhereY());
  if (b == kScreenWidth) {
    crt::ClrEol();
    return;
  }
  static constexpr std::array<uint8_t, kScreenWidth> kBlanks = [] {
    std::array<uint8_t, kScreenWidth> blanks{};
    blanks.fill(' ');
    return blanks;
  }();
  if (a <= b) crt::Write(kBlanks.data(), static_cast<size_t>(b - a) + 1);
}

// Moves outside the window are ignored, so rows below it (and below row 25
// of a taller screen) are never cleared: the span lands on the cursor's row.
void CrtScreen::ClearRegion(int x1, int y1, int x2, int y2) {
  const uint8_t column = crt::WhereX(), row = crt::WhereY();
  MoveTo(x1, y1);
  if (y1 == y2) {
    ClearRowSpan(x1, x2);
  } else {
    ClearRowSpan(x1, kScreenWidth);
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
      MoveTo(1, y);
      ClearRowSpan(1, kScreenWidth);
    }
    MoveTo(1, y2);
    ClearRowSpan(1, x2);
  }
  MoveTo(column, row);
}

void CrtScreen::Clear(ClearArea area) {
  const int column = crt::WhereX(), row = crt::WhereY();
  switch (area) {
    case ClearArea::Window:
      crt::ClrScr();
      break;
    case ClearArea::ToScreenEnd:
      ClearRegion(column, row, kScreenWidth, kScreenHeight);
      break;
    case ClearArea::FromScreenStart:
      ClearRegion(1, 1, column, row);
      break;
    case ClearArea::ToLineEnd:
      crt::ClrEol();
      break;
    case ClearArea::FromLineStart:
      ClearRegion(1, row, column, row);
      break;
    case ClearArea::Line:
      ClearRegion(1, row, kScreenWidth, row);
      break;
  }
}

// There is one local screen, so the door's calls go to one emulator.
constinit AnsiParser<CrtScreen> local;

}  // namespace

void StartAnsi() {
  local = AnsiParser<CrtScreen>();
}

void AnsiReset() {
  local.Reset();
}

void AnsiWriteChar(uint8_t b) {
  local.WriteChar(b);
}

void AnsiWrite(const rtl::PString& text) {
  local.Write(text.Raw() + 1, text.Length());
}

void Beep() {
  crt::Sound(400);
  crt::Delay(150);
  crt::Sound(300);
  crt::Delay(100);
  crt::NoSound();
}

}  // namespace console
