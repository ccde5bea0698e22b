/*
 * Replaces colour codes embedded in a text with ANSI sequences. Two independent passes,
 * TranslatePipeCodes for "|" and two decimal digits and TranslateColorCodes for "@X" and two
 * hexadecimal digits, each scan the text once, collect the output in a second string and overwrite
 * the caller's text at the end. Pipe codes are computed from their number, "@X" codes are looked
 * up in a fixed table, and both take some colours from PromptColor. With the Ansi option off, the
 * codes are still removed but nothing takes their place.
 */
#include "door/colorcodes.h"

#include <iterator>

#include "door/ansicolor.h"
#include "door/core.h"
#include "door/options.h"

namespace door {

namespace {
// One row of the "@X" table. A row with a prompt number sends that prompt
// colour instead of a fixed sequence. The rows are irregular on purpose:
// xF with a background has no foreground digit, x8..xE with a background
// start "1;" (no reset), 89..8F are not bold, and 95..9F have no row.
struct ColorRow {
  char high, low;
  const char* sequence;
  // Read only where the sequence is null; the rows with a fixed sequence hold 0 here.
  uint8_t prompt;
};

// The first digit is the background and the second the foreground, both in DOS colour order:
// '1','E' is yellow (1;33) on blue (44). Rows starting with '8' blink and set no background. The
// sequences are complete, with their final "m", and are sent as they stand. Rows are found by
// their two characters, so their order does not matter, but a pair entered twice would use only
// its first row.
constexpr ColorRow kColorRows[] = {
    {'0', '0', "\x1b[0m\x1b[0;30m", 0},
    {'0', '1', "\x1b[0m\x1b[0;34m", 0},
    {'0', '2', "\x1b[0m\x1b[0;32m", 0},
    {'0', '3', "\x1b[0m\x1b[0;36m", 0},
    {'0', '4', "\x1b[0m\x1b[0;31m", 0},
    {'0', '5', "\x1b[0m\x1b[0;35m", 0},
    {'0', '6', "\x1b[0m\x1b[0;33m", 0},
    {'0', '7', "\x1b[0m\x1b[0;37m", 0},
    {'0', '8', "\x1b[0m\x1b[1;30m", 0},
    {'0', '9', "\x1b[0m\x1b[1;34m", 0},
    {'0', 'A', "\x1b[0m\x1b[1;32m", 0},
    {'0', 'B', "\x1b[0m\x1b[1;36m", 0},
    {'0', 'C', "\x1b[0m\x1b[1;31m", 0},
    {'0', 'D', "\x1b[0m\x1b[1;35m", 0},
    {'0', 'E', "\x1b[0m\x1b[1;33m", 0},
    {'0', 'F', "\x1b[0m\x1b[1;37m", 0},
    {'1', '0', "\x1b[0;30;44m", 0},
    {'1', '1', "\x1b[0;34;44m", 0},
    {'1', '2', "\x1b[0;32;44m", 0},
    {'1', '3', "\x1b[0;36;44m", 0},
    {'1', '4', "\x1b[0;31;44m", 0},
    {'1', '5', "\x1b[0;35;44m", 0},
    {'1', '6', "\x1b[0;33;44m", 0},
    {'1', '7', "\x1b[0;37;44m", 0},
    {'1', '8', "\x1b[1;30;44m", 0},
    {'1', '9', "\x1b[1;34;44m", 0},
    {'1', 'A', "\x1b[1;32;44m", 0},
    {'1', 'B', "\x1b[1;36;44m", 0},
    {'1', 'C', "\x1b[1;31;44m", 0},
    {'1', 'D', "\x1b[1;35;44m", 0},
    {'1', 'E', "\x1b[1;33;44m", 0},
    {'1', 'F', "\x1b[0;1;44m", 0},
    {'2', '0', "\x1b[0;30;42m", 0},
    {'2', '1', "\x1b[0;34;42m", 0},
    {'2', '2', "\x1b[0;32;42m", 0},
    {'2', '3', "\x1b[0;36;42m", 0},
    {'2', '4', "\x1b[0;31;42m", 0},
    {'2', '5', "\x1b[0;35;42m", 0},
    {'2', '6', "\x1b[0;33;42m", 0},
    {'2', '7', "\x1b[0;37;42m", 0},
    {'2', '8', "\x1b[1;30;42m", 0},
    {'2', '9', "\x1b[1;34;42m", 0},
    {'2', 'A', "\x1b[1;32;42m", 0},
    {'2', 'B', "\x1b[1;36;42m", 0},
    {'2', 'C', "\x1b[1;31;42m", 0},
    {'2', 'D', "\x1b[1;35;42m", 0},
    {'2', 'E', "\x1b[1;33;42m", 0},
    {'2', 'F', "\x1b[0;1;42m", 0},
    {'3', '0', "\x1b[0;30;46m", 0},
    {'3', '1', "\x1b[0;34;46m", 0},
    {'3', '2', "\x1b[0;32;46m", 0},
    {'3', '3', "\x1b[0;36;46m", 0},
    {'3', '4', "\x1b[0;31;46m", 0},
    {'3', '5', "\x1b[0;35;46m", 0},
    {'3', '6', "\x1b[0;33;46m", 0},
    {'3', '7', "\x1b[0;37;46m", 0},
    {'3', '8', "\x1b[1;30;46m", 0},
    {'3', '9', "\x1b[1;34;46m", 0},
    {'3', 'A', "\x1b[1;32;46m", 0},
    {'3', 'B', "\x1b[1;36;46m", 0},
    {'3', 'C', "\x1b[1;31;46m", 0},
    {'3', 'D', "\x1b[1;35;46m", 0},
    {'3', 'E', "\x1b[1;33;46m", 0},
    {'3', 'F', "\x1b[0;1;46m", 0},
    {'4', '0', "\x1b[0;30;41m", 0},
    {'4', '1', "\x1b[0;34;41m", 0},
    {'4', '2', "\x1b[0;32;41m", 0},
    {'4', '3', "\x1b[0;36;41m", 0},
    {'4', '4', "\x1b[0;31;41m", 0},
    {'4', '5', "\x1b[0;35;41m", 0},
    {'4', '6', "\x1b[0;33;41m", 0},
    {'4', '7', "\x1b[0;37;41m", 0},
    {'4', '8', "\x1b[1;30;41m", 0},
    {'4', '9', "\x1b[1;34;41m", 0},
    {'4', 'A', "\x1b[1;32;41m", 0},
    {'4', 'B', "\x1b[1;36;41m", 0},
    {'4', 'C', "\x1b[1;31;41m", 0},
    {'4', 'D', "\x1b[1;35;41m", 0},
    {'4', 'E', "\x1b[1;33;41m", 0},
    {'4', 'F', "\x1b[0;1;41m", 0},
    {'5', '0', "\x1b[0;30;45m", 0},
    {'5', '1', "\x1b[0;34;45m", 0},
    {'5', '2', "\x1b[0;32;45m", 0},
    {'5', '3', "\x1b[0;36;45m", 0},
    {'5', '4', "\x1b[0;31;45m", 0},
    {'5', '5', "\x1b[0;35;45m", 0},
    {'5', '6', "\x1b[0;33;45m", 0},
    {'5', '7', "\x1b[0;37;45m", 0},
    {'5', '8', "\x1b[1;30;45m", 0},
    {'5', '9', "\x1b[1;34;45m", 0},
    {'5', 'A', "\x1b[1;32;45m", 0},
    {'5', 'B', "\x1b[1;36;45m", 0},
    {'5', 'C', "\x1b[1;31;45m", 0},
    {'5', 'D', "\x1b[1;35;45m", 0},
    {'5', 'E', "\x1b[1;33;45m", 0},
    {'5', 'F', "\x1b[0;1;45m", 0},
    {'6', '0', "\x1b[0;30;43m", 0},
    {'6', '1', "\x1b[0;34;43m", 0},
    {'6', '2', "\x1b[0;32;43m", 0},
    {'6', '3', "\x1b[0;36;43m", 0},
    {'6', '4', "\x1b[0;31;43m", 0},
    {'6', '5', "\x1b[0;35;43m", 0},
    {'6', '6', "\x1b[0;33;43m", 0},
    {'6', '7', "\x1b[0;37;43m", 0},
    {'6', '8', "\x1b[1;30;43m", 0},
    {'6', '9', "\x1b[1;34;43m", 0},
    {'6', 'A', "\x1b[1;32;43m", 0},
    {'6', 'B', "\x1b[1;36;43m", 0},
    {'6', 'C', "\x1b[1;31;43m", 0},
    {'6', 'D', "\x1b[1;35;43m", 0},
    {'6', 'E', "\x1b[1;33;43m", 0},
    {'6', 'F', "\x1b[0;1;43m", 0},
    {'7', '0', "\x1b[0;30;47m", 0},
    {'7', '1', "\x1b[0;34;47m", 0},
    {'7', '2', "\x1b[0;32;47m", 0},
    {'7', '3', "\x1b[0;36;47m", 0},
    {'7', '4', "\x1b[0;31;47m", 0},
    {'7', '5', "\x1b[0;35;47m", 0},
    {'7', '6', "\x1b[0;33;47m", 0},
    {'7', '7', "\x1b[0;37;47m", 0},
    {'7', '8', "\x1b[1;30;47m", 0},
    {'7', '9', "\x1b[1;34;47m", 0},
    {'7', 'A', "\x1b[1;32;47m", 0},
    {'7', 'B', "\x1b[1;36;47m", 0},
    {'7', 'C', "\x1b[1;31;47m", 0},
    {'7', 'D', "\x1b[1;35;47m", 0},
    {'7', 'E', "\x1b[1;33;47m", 0},
    {'7', 'F', "\x1b[0;1;47m", 0},
    {'8', '0', "\x1b[0;30m\x1b[5m", 0},
    {'8', '1', "\x1b[0;34m\x1b[5m", 0},
    {'8', '2', "\x1b[0;32m\x1b[5m", 0},
    {'8', '3', "\x1b[0;36m\x1b[5m", 0},
    {'8', '4', "\x1b[0;31m\x1b[5m", 0},
    {'8', '5', "\x1b[0;35m\x1b[5m", 0},
    {'8', '6', "\x1b[0;33m\x1b[5m", 0},
    {'8', '7', "\x1b[0;37m\x1b[5m", 0},
    {'8', '8', "\x1b[1;30m\x1b[5m", 0},
    {'8', '9', "\x1b[0;34m\x1b[5m", 0},
    {'8', 'A', "\x1b[0;32m\x1b[5m", 0},
    {'8', 'B', "\x1b[0;36m\x1b[5m", 0},
    {'8', 'C', "\x1b[0;31m\x1b[5m", 0},
    {'8', 'D', "\x1b[0;35m\x1b[5m", 0},
    {'8', 'E', "\x1b[0;33m\x1b[5m", 0},
    {'8', 'F', "\x1b[0;37m\x1b[5m", 0},
    {'9', '0', "\x1b[00m", 0},
    {'9', '1', nullptr, 1},
    {'9', '2', nullptr, 2},
    {'9', '3', nullptr, 3},
    {'9', '4', nullptr, 4},
};
// Nine full groups of 16, 00 to 8F, make 144, and 90 to 94 add 5. Adding or dropping a row needs
// this number changed too.
static_assert(std::size(kColorRows) == 149);

// Pipe codes 51 to 54 stand for prompt colours 1 to 4, the number less 50.
constexpr uint8_t kPipePromptFirst = 51, kPipePromptLast = 54;

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(uint8_t c) {
  const uint8_t up = (c >= 'a' && c <= 'z') ? c - 32 : c;
  return IsDigit(up) || (up >= 'A' && up <= 'F');
}
}  // namespace

// Numbers 0 to 15 are foregrounds, 20 to 35 the same colours blinking, 40 to 47 backgrounds. The
// gaps between the ranges, and numbers past the last one, give an empty text.
rtl::PString PipeCodeSequence(uint8_t n) {
  constexpr uint8_t kBlink = 128;
  if (n <= 15) return AnsiForeground(n) + "m";
  // 33 becomes 13 + 128 = 141, which AnsiForeground turns into ESC "[5;1;35". The highest, 35,
  // gives 143, the top of the range it accepts.
  if (n >= 20 && n <= 35) return AnsiForeground(n - 20 + kBlink) + "m";
  // A background is sent as a sequence of its own and names no foreground: 44 gives ESC "[41m".
  if (n >= 40 && n <= 47) return AnsiBackground(n - 40, false) + "m";
  if (n >= kPipePromptFirst && n <= kPipePromptLast) return PromptColor(n - 50);
  return rtl::PString();
}

// An empty optional means that the table has no such row, which the caller can tell apart from a
// row whose prompt colour is an empty text.
std::optional<rtl::PString> ColorCodeSequence(uint8_t high, uint8_t low) {
  for (const ColorRow& row : kColorRows) {
    if (static_cast<uint8_t>(row.high) != high || static_cast<uint8_t>(row.low) != low) continue;
    // This test has to come before the string is built, since a prompt row has no sequence to
    // build it from.
    if (row.sequence == nullptr) return PromptColor(row.prompt);
    return rtl::PString(row.sequence);
  }
  return std::nullopt;
}

void TranslatePipeCodes(rtl::PString& text) {
  rtl::PString result;
  size_t from = 0;
  // The search runs over the original text and never over the result, so an inserted sequence is
  // not scanned for codes.
  for (size_t p = text.Find('|'); p != rtl::PString::npos; p = text.Find('|', from)) {
    // The length test comes first and guards the two reads after it, so a bar in the last two
    // positions is plain text. A first digit above 5 is no code either: "|60" stays as written.
    const bool code =
        p + 2 < text.Length() && text[p + 1] >= '0' && text[p + 1] <= '5' && IsDigit(text[p + 2]);
    if (!code) {
      // Only the bar itself is passed over, so in "||07" the first bar is kept and the second
      // still starts a code.
      result += text.Copy(from, p + 1 - from);
      from = p + 1;
      continue;
    }
    result += text.Copy(from, p - from);
    // The code's three characters are skipped before the option is looked at, which is what
    // removes them when Ansi is off.
    from = p + 3;
    // "|12" gives 12 and so ESC "[0;1;31m". A number without a colour, such as "|17", disappears
    // from the text.
    if (Options().Ansi) result += PipeCodeSequence((text[p + 1] - '0') * 10 + (text[p + 2] - '0'));
  }
  // Adds what follows the last code; in a text without any bar this is the whole text.
  result += text.Copy(from, rtl::PString::kMax);
  text = result;
}

// Works like TranslatePipeCodes, with a code of four characters instead of three.
void TranslateColorCodes(rtl::PString& text) {
  rtl::PString result;
  size_t from = 0;
  for (size_t p = text.Find('@'); p != rtl::PString::npos; p = text.Find('@', from)) {
    // The background digit must be decimal, so "@XA0" stays in the text, while the foreground may
    // be a letter. The "X" counts in either case.
    const bool code = p + 3 < text.Length() && (text[p + 1] == 'X' || text[p + 1] == 'x') &&
                      IsDigit(text[p + 2]) && IsHexDigit(text[p + 3]);
    if (!code) {
      result += text.Copy(from, p + 1 - from);
      from = p + 1;
      continue;
    }
    result += text.Copy(from, p - from);
    from = p + 4;
    if (!Options().Ansi) continue;
    // A well-formed code without a row, such as "@X95", is dropped and adds nothing.
    if (auto sequence = ColorCodeSequence(text[p + 2], text[p + 3])) result += *sequence;
  }
  result += text.Copy(from, rtl::PString::kMax);
  text = result;
}

}  // namespace door
