/*
 * Converts text between UTF-8 and code page 437 one character at a time. Inward, the first
 * character that cannot be stored refuses the whole text; outward there is no failure, since
 * control bytes become visible escapes.
 */
#include "text.h"

#include <cstdio>

#include "pc/host/cp437.h"

namespace board {

std::optional<std::string> ToCp437(std::string_view utf8) {
  std::string out;
  pc::Utf8Decoder decoder;
  for (char c : utf8) {
    char32_t cp = 0;
    switch (decoder.Take(static_cast<uint8_t>(c), &cp)) {
      case pc::Utf8Decoder::Result::Incomplete:
        continue;
      case pc::Utf8Decoder::Result::Malformed:
        return std::nullopt;
      case pc::Utf8Decoder::Result::Complete:
        break;
    }
    // Plain ASCII stays itself; control bytes have no place in a field.
    const std::optional<uint8_t> byte =
        cp < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(cp)) : pc::Cp437FromUnicode(cp);
    if (!byte || *byte < 0x20 || *byte == 0x7F) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  // A text that ends inside a multi-byte character leaves the decoder waiting, which the loop
  // alone does not notice.
  if (decoder.Pending()) return std::nullopt;
  return out;
}

std::string Printable(const rtl::PString& text) {
  std::string out;
  for (size_t i = 0; i < text.Length(); ++i) {
    const uint8_t b = text[i];
    if (b < 0x20 || b == 0x7F) {
      char hex[8];
      // Byte 27 becomes the four characters \x1B.
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      pc::AppendUtf8(out, pc::Cp437Glyph(b));
    }
  }
  return out;
}

}  // namespace board
