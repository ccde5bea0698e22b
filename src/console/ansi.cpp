#include "console/ansi.h"

#include <array>

#include "rtl/crt.h"

namespace console {

namespace crt = rtl::crt;

namespace {

namespace Ascii {
constexpr uint8_t Bel = 7;
constexpr uint8_t Lf = 10;
constexpr uint8_t Ff = 12;
constexpr uint8_t Esc = 27;
}  // namespace Ascii

enum class Parse : uint8_t {
  Text,            // plain text
  Escape,          // after ESC
  Csi,             // after ESC [
  AfterSeparator,  // just after a ";"
  Number,          // inside a number
};

constexpr size_t kParams = 5;
constexpr uint8_t kMaxDigits = 5;
constexpr size_t kMaxPending = 10;
// The clearing operations work on a fixed 80 x 25 screen, whatever the mode.
constexpr int kScreenWidth = 80;
constexpr int kScreenHeight = 25;

namespace Sgr {
constexpr int16_t Reset = 0;
constexpr int16_t Bold = 1;
constexpr int16_t Underline = 4;  // shown as bold
constexpr int16_t SlowBlink = 5;
constexpr int16_t FastBlink = 6;
constexpr int16_t Reverse = 7;
constexpr int16_t Conceal = 8;
constexpr int16_t ReverseOff = 27;
constexpr int16_t Foreground = 30;
constexpr int16_t Background = 40;
}  // namespace Sgr

namespace Attr {
constexpr uint8_t Normal = 0x07;
constexpr uint8_t Low = 0x0F;
constexpr uint8_t High = 0xF0;
constexpr uint8_t Intensity = 0x08;
constexpr uint8_t Blink = 0x80;
}  // namespace Attr

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// as DOS colour numbers.
constexpr std::array<uint8_t, 8> kDosColor = {0, 4, 2, 6, 1, 5, 3, 7};

struct AnsiState {
  Parse parse = Parse::Text;
  uint8_t paramIndex = 1;
  // A parameter's text is kept as its digit count and the value of those digits.
  std::array<uint8_t, kParams> digitCount{};
  std::array<uint32_t, kParams> digitValue{};
  std::array<int16_t, kParams> value{};
  std::array<bool, kParams> missing{};
  std::array<uint8_t, kMaxPending> pending{};
  uint8_t pendingCount = 0;
  bool reverse = false;
  bool bold = false;
  bool blink = false;
  uint8_t savedColumn = 1;
  uint8_t savedRow = 1;
};
AnsiState state;

// ESC, LF, FF and BEL are the bytes that plain text does not write as they are.
constexpr uint32_t kTextSpecials =
    (1u << Ascii::Esc) | (1u << Ascii::Lf) | (1u << Ascii::Ff) | (1u << Ascii::Bel);
bool IsTextSpecial(uint8_t b) {
  return b < 32 && ((kTextSpecials >> b) & 1);
}

uint8_t& Attribute() {
  return crt::Crt().textAttr;
}

int WindowWidth() {
  return crt::Crt().windMaxX - crt::Crt().windMinX + 1;
}
int WindowHeight() {
  return crt::Crt().windMaxY - crt::Crt().windMinY + 1;
}

// A target below 1 becomes 1; one past the window's right or bottom edge
// leaves the cursor where it is.
void MoveCursor(int column, int row) {
  if (column < 1) column = 1;
  if (row < 1) row = 1;
  if (column > WindowWidth() || row > WindowHeight()) return;
  crt::GotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

// A row that scrolls in for this LF is blank on black.
void LineFeed() {
  const uint8_t remembered = Attribute();
  Attribute() = remembered & Attr::Low;
  crt::WriteChar(Ascii::Lf);
  Attribute() = remembered;
}

void ClearRowSpan(int a, int b) {
  MoveCursor(a, crt::WhereY());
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
void ClearRegion(int x1, int y1, int x2, int y2) {
  const uint8_t column = crt::WhereX(), row = crt::WhereY();
  MoveCursor(x1, y1);
  if (y1 == y2) {
    ClearRowSpan(x1, x2);
  } else {
    ClearRowSpan(x1, kScreenWidth);
    for (int y = y1 + 1; y <= y2 - 1; ++y) {
      MoveCursor(1, y);
      ClearRowSpan(1, kScreenWidth);
    }
    MoveCursor(1, y2);
    ClearRowSpan(1, x2);
  }
  MoveCursor(column, row);
}

void EraseInDisplay(int16_t mode) {
  switch (mode) {
    case 0:
      ClearRegion(crt::WhereX(), crt::WhereY(), kScreenWidth, kScreenHeight);
      break;
    case 1:
      ClearRegion(1, 1, crt::WhereX(), crt::WhereY());
      break;
    case 2:
      crt::ClrScr();
      break;
  }
}

void EraseInLine(int16_t mode) {
  switch (mode) {
    case 0:
      crt::ClrEol();
      break;
    case 1:
      ClearRegion(1, crt::WhereY(), crt::WhereX(), crt::WhereY());
      break;
    case 2:
      ClearRegion(1, crt::WhereY(), kScreenWidth, crt::WhereY());
      break;
  }
}

uint8_t SwapHalves(uint8_t a) {
  return static_cast<uint8_t>((a << 4) | (a >> 4));
}

// Reverse video is kept in the attribute itself: undone before each step and
// applied again after it.
void SelectGraphicRendition(int16_t v) {
  uint8_t a = Attribute();
  if (state.reverse) a = SwapHalves(a);
  const uint8_t low = a & Attr::Low, high = a & Attr::High;
  switch (v) {
    case Sgr::Reset:
      a = Attr::Normal;
      state.reverse = state.bold = state.blink = false;
      break;
    case Sgr::Bold:
    case Sgr::Underline:
      state.bold = true;
      break;
    case Sgr::SlowBlink:
    case Sgr::FastBlink:
      state.blink = true;
      break;
    case Sgr::Reverse:
      state.reverse = true;
      break;
    case Sgr::Conceal:
      a = 0x00;
      break;
    case Sgr::ReverseOff:
      state.reverse = false;
      break;
    default:
      if (v >= Sgr::Foreground && v < Sgr::Foreground + 8) {
        a = static_cast<uint8_t>(high + kDosColor[v - Sgr::Foreground]);
      } else if (v >= Sgr::Background && v < Sgr::Background + 8) {
        a = static_cast<uint8_t>(low + 16 * kDosColor[v - Sgr::Background]);
      }
      break;
  }
  if (state.reverse) a = SwapHalves(a);
  if (state.bold) a |= Attr::Intensity;
  if (state.blink) a |= Attr::Blink;
  Attribute() = a;
}

void RawReplay() {
  for (uint8_t i = 0; i < state.pendingCount; ++i) crt::WriteChar(state.pending[i]);
}

// A final byte without a command shows the sequence, but FF and BEL act.
void UnknownCommandReplay() {
  for (uint8_t i = 0; i < state.pendingCount; ++i) {
    const uint8_t b = state.pending[i];
    if (b == Ascii::Ff) {
      crt::ClrScr();
    } else if (b == Ascii::Bel) {
      Beep();
    } else {
      crt::WriteChar(b);
    }
  }
}

void Reject() {
  RawReplay();
  AnsiReset();
}

void EvaluateParameters(uint8_t final) {
  for (size_t k = 0; k < kParams; ++k) {
    state.missing[k] = state.digitCount[k] == 0;
    state.value[k] =
        state.missing[k] ? 1 : static_cast<int16_t>(static_cast<uint16_t>(state.digitValue[k]));
  }
  if ((final == 'J' || final == 'K') && state.missing[0]) state.value[0] = 2;
  if (final >= 'A' && final <= 'D' && state.value[0] == 0) state.value[0] = 1;
}

void Execute(uint8_t final) {
  const int p1 = state.value[0], p2 = state.value[1];
  switch (final) {
    case 'A':
      MoveCursor(crt::WhereX(), crt::WhereY() - p1);
      break;
    case 'B':
      MoveCursor(crt::WhereX(), crt::WhereY() + p1);
      break;
    case 'C':
      MoveCursor(crt::WhereX() + p1, crt::WhereY());
      break;
    case 'D':
      MoveCursor(crt::WhereX() - p1, crt::WhereY());
      break;
    case 'H':
    case 'f':
      MoveCursor(p2, p1);
      break;
    case 'J':
      EraseInDisplay(state.value[0]);
      break;
    case 'K':
      EraseInLine(state.value[0]);
      break;
    case 'h':
    case 'l':
      break;
    case 'm':
      for (uint8_t k = 0; k < state.paramIndex; ++k) SelectGraphicRendition(state.value[k]);
      break;
    case 's':
      state.savedColumn = crt::WhereX();
      state.savedRow = crt::WhereY();
      break;
    case 'u':
      MoveCursor(state.savedColumn, state.savedRow);
      break;
    default:
      UnknownCommandReplay();
      break;
  }
}

void PlainByte(uint8_t b) {
  switch (b) {
    case Ascii::Esc:
      state.parse = Parse::Escape;
      break;
    case Ascii::Lf:
      LineFeed();
      break;
    case Ascii::Ff:
      crt::ClrScr();
      break;
    case Ascii::Bel:
      Beep();
      break;
    default:
      crt::WriteChar(b);
      break;
  }
  state.pendingCount = 0;
}

void SequenceByte(uint8_t b) {
  if (b >= '0' && b <= '9') {
    const size_t k = state.paramIndex - 1;
    if (state.digitCount[k] < kMaxDigits) {
      ++state.digitCount[k];
      state.digitValue[k] = state.digitValue[k] * 10 + (b - '0');
    }
    state.parse = Parse::Number;
  } else if (b == '=' || b == '?') {
    // Private-mode markers are taken and ignored.
  } else if (b == ';') {
    if (state.parse == Parse::AfterSeparator || ++state.paramIndex > kParams) {
      Reject();
      return;
    }
    state.parse = Parse::AfterSeparator;
  } else {
    EvaluateParameters(b);
    Execute(b);
    AnsiReset();
  }
}

}  // namespace

void StartAnsi() {
  state = AnsiState();
}

void AnsiReset() {
  state.parse = Parse::Text;
  state.paramIndex = 1;
  state.digitCount.fill(0);
  state.digitValue.fill(0);
  state.missing.fill(false);
  state.pendingCount = 0;
}

void AnsiWriteChar(uint8_t b) {
  if (state.pendingCount < kMaxPending) state.pending[state.pendingCount++] = b;
  switch (state.parse) {
    case Parse::Text:
      PlainByte(b);
      break;
    case Parse::Escape:
      if (b == '[') {
        state.parse = Parse::Csi;
      } else {
        Reject();
      }
      break;
    default:
      SequenceByte(b);
      break;
  }
}

void AnsiWrite(const rtl::PString& text) {
  const uint8_t* bytes = text.Raw() + 1;
  const size_t n = text.Length();
  size_t i = 0;
  while (i < n) {
    if (state.parse == Parse::Text) {
      // A run of plain text goes to the console in one go; the pending bytes
      // stay empty in this state.
      size_t end = i;
      while (end < n && !IsTextSpecial(bytes[end])) ++end;
      if (end > i) {
        crt::Write(bytes + i, end - i);
        i = end;
        continue;
      }
    }
    AnsiWriteChar(bytes[i++]);
  }
}

void Beep() {
  crt::Sound(400);
  crt::Delay(150);
  crt::Sound(300);
  crt::Delay(100);
  crt::NoSound();
}

}  // namespace console
