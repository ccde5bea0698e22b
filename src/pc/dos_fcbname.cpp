/*
 * Reads one name field at a time into fixed-width, upper-case, blank-padded bytes. ParseFcbName
 * calls Field for the name and then the extension with one shared index, which Field leaves on the
 * terminator or at the end of the text.
 */
#include "pc/dos_fcbname.h"

namespace pc::fcbname_detail {

bool IsTerminator(uint8_t c) {
  return c < 0x21 ||
         std::string_view("\"./[]:|<>+=;,\\").find(static_cast<char>(c)) != std::string_view::npos;
}

uint8_t Upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

bool Field(std::string_view text, size_t& i, uint8_t* field, size_t width, bool keep) {
  size_t n = 0;
  bool star = false;
  const size_t start = i;
  while (i < text.size() && !IsTerminator(static_cast<uint8_t>(text[i]))) {
    const uint8_t c = Upper(static_cast<uint8_t>(text[i]));
    ++i;
    if (n >= width || star) continue;  // the rest of a long name is passed over
    if (c == '*') {
      star = true;
      while (n < width) field[n++] = '?';
    } else {
      field[n++] = c;
    }
  }
  const bool given = i > start;
  // Returning before the padding leaves the block's old bytes as they were.
  if (!given && keep) return false;
  while (n < width) field[n++] = ' ';
  return given;
}

}  // namespace pc::fcbname_detail
