// The ANSI emulator's parser: a state machine over the door's output bytes
// (text with ANSI escape sequences) that tells a screen what they ask for.
// It keeps its state between calls, so a sequence may arrive split over
// several writes; it draws nothing itself, so it runs without a machine.
#pragma once
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "console/ansi_rendition.h"

namespace console {

namespace ansi::Ascii {
constexpr uint8_t Bel = 7;
constexpr uint8_t Lf = 10;
constexpr uint8_t Ff = 12;
constexpr uint8_t Esc = 27;
}  // namespace ansi::Ascii

// What a clearing sequence (or FF) clears.
enum class ClearArea : uint8_t {
  Window,           // FF, CSI 2J: the window, and the cursor to its top-left
  ToScreenEnd,      // CSI 0J: from the cursor to column 80 of row 25
  FromScreenStart,  // CSI 1J: from (1, 1) up to the cursor
  ToLineEnd,        // CSI 0K: from the cursor to the window's right edge
  FromLineStart,    // CSI 1K: from column 1 up to the cursor
  Line,             // CSI K, CSI 2K: columns 1 to 80 of the cursor's row
};

// 1-based, inside the window.
struct CursorPosition {
  uint8_t column = 1, row = 1;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// What the parser reports to. Print writes bytes as the console does (BEL,
// BS, CR and LF are the console's own); a run of plain text comes in one
// Print and holds no ESC, LF, FF or BEL. Positions are 1-based inside the
// window; the screen decides what a move to a target outside it does.
template <typename S>
concept AnsiScreen = requires(S& s, uint8_t b, const uint8_t* bytes, size_t count, int n,
                              ClearArea area) {
  s.Print(b);
  s.Print(bytes, count);
  s.LineFeed();
  s.Beep();
  s.Clear(area);
  s.MoveBy(n, n);
  s.MoveTo(n, n);
  { s.Cursor() } -> std::same_as<CursorPosition>;
  { s.Attribute() } -> std::same_as<uint8_t>;
  s.SetAttribute(b);
};

// A template rather than virtual calls: the screen's calls sit on the path
// of every byte the door shows locally.
template <AnsiScreen Target>
class AnsiParser {
 public:
  Target& Screen() { return screen_; }

  // The bytes in order; a run of plain text goes to the screen in one piece.
  void Write(const uint8_t* bytes, size_t count);
  void WriteChar(uint8_t b);
  // Ends a sequence in progress; the rendition flags and the saved position stay.
  void Reset();

 private:
  enum class Parse : uint8_t {
    Text,            // plain text
    Escape,          // after ESC
    Csi,             // after ESC [
    AfterSeparator,  // just after a ";"
    Number,          // inside a number
  };
  static constexpr size_t kParams = 5;
  static constexpr uint8_t kMaxDigits = 5;
  static constexpr size_t kMaxPending = 10;

  static bool IsTextSpecial(uint8_t b);
  void PlainByte(uint8_t b);
  void SequenceByte(uint8_t b);
  void Reject();
  void EvaluateParameters(uint8_t final);
  void Execute(uint8_t final);
  void UnknownCommandReplay();

  Target screen_{};
  Parse parse_ = Parse::Text;
  uint8_t paramIndex_ = 1;
  // A parameter's text is kept as its digit count and the value of those digits.
  std::array<uint8_t, kParams> digitCount_{};
  std::array<uint32_t, kParams> digitValue_{};
  std::array<int16_t, kParams> value_{};
  std::array<bool, kParams> missing_{};
  // The sequence so far without its ESC, shown as text when it is rejected.
  std::array<uint8_t, kMaxPending> pending_{};
  uint8_t pendingCount_ = 0;
  Rendition rendition_{};
  CursorPosition saved_{};
};

template <AnsiScreen Target>
void AnsiParser<Target>::Write(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    if (parse_ == Parse::Text) {
      // The pending bytes stay empty in this state.
      size_t end = i;
      while (end < count && !IsTextSpecial(bytes[end])) ++end;
      if (end > i) {
        screen_.Print(bytes + i, end - i);
        i = end;
        continue;
      }
    }
    WriteChar(bytes[i++]);
  }
}

template <AnsiScreen Target>
void AnsiParser<Target>::WriteChar(uint8_t b) {
  if (pendingCount_ < kMaxPending) pending_[pendingCount_++] = b;
  switch (parse_) {
    case Parse::Text:
      PlainByte(b);
      break;
    case Parse::Escape:
      if (b == '[') {
        parse_ = Parse::Csi;
      } else {
        Reject();
      }
      break;
    default:
      SequenceByte(b);
      break;
  }
}

template <AnsiScreen Target>
void AnsiParser<Target>::Reset() {
  parse_ = Parse::Text;
  paramIndex_ = 1;
  digitCount_.fill(0);
  digitValue_.fill(0);
  missing_.fill(false);
  pendingCount_ = 0;
}

// ESC, LF, FF and BEL are the bytes that plain text does not print as they are.
template <AnsiScreen Target>
bool AnsiParser<Target>::IsTextSpecial(uint8_t b) {
  using namespace ansi::Ascii;
  constexpr uint32_t kTextSpecials = (1u << Esc) | (1u << Lf) | (1u << Ff) | (1u << Bel);
  return b < 32 && ((kTextSpecials >> b) & 1);
}

template <AnsiScreen Target>
void AnsiParser<Target>::PlainByte(uint8_t b) {
  switch (b) {
    case ansi::Ascii::Esc:
      parse_ = Parse::Escape;
      break;
    case ansi::Ascii::Lf:
      screen_.LineFeed();
      break;
    case ansi::Ascii::Ff:
      screen_.Clear(ClearArea::Window);
      break;
    case ansi::Ascii::Bel:
      screen_.Beep();
      break;
    default:
      screen_.Print(b);
      break;
  }
  pendingCount_ = 0;
}

template <AnsiScreen Target>
void AnsiParser<Target>::SequenceByte(uint8_t b) {
  if (b >= '0' && b <= '9') {
    const size_t k = paramIndex_ - 1;
    if (digitCount_[k] < kMaxDigits) {
      ++digitCount_[k];
      digitValue_[k] = digitValue_[k] * 10 + (b - '0');
    }
    parse_ = Parse::Number;
  } else if (b == '=' || b == '?') {
    // Private-mode markers are taken and ignored.
  } else if (b == ';') {
    if (parse_ == Parse::AfterSeparator || ++paramIndex_ > kParams) {
      Reject();
      return;
    }
    parse_ = Parse::AfterSeparator;
  } else {
    EvaluateParameters(b);
    Execute(b);
    Reset();
  }
}

template <AnsiScreen Target>
void AnsiParser<Target>::Reject() {
  for (uint8_t i = 0; i < pendingCount_; ++i) screen_.Print(pending_[i]);
  Reset();
}

template <AnsiScreen Target>
void AnsiParser<Target>::EvaluateParameters(uint8_t final) {
  for (size_t k = 0; k < kParams; ++k) {
    missing_[k] = digitCount_[k] == 0;
    value_[k] = missing_[k] ? 1 : static_cast<int16_t>(static_cast<uint16_t>(digitValue_[k]));
  }
  if ((final == 'J' || final == 'K') && missing_[0]) value_[0] = 2;
  if (final >= 'A' && final <= 'D' && value_[0] == 0) value_[0] = 1;
}

template <AnsiScreen Target>
void AnsiParser<Target>::Execute(uint8_t final) {
  const int p1 = value_[0], p2 = value_[1];
  switch (final) {
    case 'A':
      screen_.MoveBy(0, -p1);
      break;
    case 'B':
      screen_.MoveBy(0, p1);
      break;
    case 'C':
      screen_.MoveBy(p1, 0);
      break;
    case 'D':
      screen_.MoveBy(-p1, 0);
      break;
    case 'H':
    case 'f':
      screen_.MoveTo(p2, p1);
      break;
    case 'J':
      if (p1 == 0) screen_.Clear(ClearArea::ToScreenEnd);
      if (p1 == 1) screen_.Clear(ClearArea::FromScreenStart);
      if (p1 == 2) screen_.Clear(ClearArea::Window);
      break;
    case 'K':
      if (p1 == 0) screen_.Clear(ClearArea::ToLineEnd);
      if (p1 == 1) screen_.Clear(ClearArea::FromLineStart);
      if (p1 == 2) screen_.Clear(ClearArea::Line);
      break;
    case 'h':
    case 'l':
      break;
    case 'm': {
      uint8_t a = screen_.Attribute();
      for (uint8_t k = 0; k < paramIndex_; ++k) a = rendition_.Apply(a, value_[k]);
      screen_.SetAttribute(a);
      break;
    }
    case 's':
      saved_ = screen_.Cursor();
      break;
    case 'u':
      screen_.MoveTo(saved_.column, saved_.row);
      break;
    default:
      UnknownCommandReplay();
      break;
  }
}

// A final byte without a command shows the sequence, but FF and BEL act.
template <AnsiScreen Target>
void AnsiParser<Target>::UnknownCommandReplay() {
  for (uint8_t i = 0; i < pendingCount_; ++i) {
    const uint8_t b = pending_[i];
    if (b == ansi::Ascii::Ff) {
      screen_.Clear(ClearArea::Window);
    } else if (b == ansi::Ascii::Bel) {
      screen_.Beep();
    } else {
      screen_.Print(b);
    }
  }
}

}  // namespace console
