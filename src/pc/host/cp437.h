// Code page 437 as the screen shows it: every byte is a glyph, the control
// range included (01h a smiley, 1Ah an arrow), and their Unicode and UTF-8.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pc {

// The glyph of a byte; 00h shows as a blank, as on the screen.
char32_t Cp437Glyph(uint8_t byte);
// The byte whose glyph is the code point, if any.
std::optional<uint8_t> Cp437FromUnicode(char32_t codePoint);

void AppendUtf8(std::string& out, char32_t codePoint);
// A byte of code page 437 text for a UTF-8 terminal: ASCII and the control
// bytes as they are (they steer the terminal), 80h..FFh as their glyphs.
void AppendTextAsUtf8(std::string& out, uint8_t byte);

// Takes UTF-8 a byte at a time. A sequence that breaks off, overlong forms,
// surrogates and stray continuation bytes are malformed; the decoder then
// starts afresh with the next byte.
class Utf8Decoder {
 public:
  enum class Result { Incomplete, Complete, Malformed };
  Result Take(uint8_t byte, char32_t* codePoint);
  bool Pending() const { return need_ > 0; }
  void Reset() { need_ = 0; }

 private:
  char32_t value_ = 0;
  int need_ = 0;
  char32_t min_ = 0;  // smallest value for the sequence's length
};

}  // namespace pc
