/*
 * Turns code page 437 bytes into text for the host and gets it out through a descriptor. The relay
 * converts on entry, before it either holds or writes, so Release sends the held text as it is.
 * LogText shares the glyph conversion but escapes controls first.
 */
#include "pc/host/hostoutput.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "pc/host/cp437.h"

namespace pc {

bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      // A signal before any byte went out: the same bytes are tried again. On any other error,
      // earlier parts may already be written.
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool HostLocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string v(value);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The first non-empty variable decides alone: LC_ALL=C with LANG=en_US.UTF-8 gives false.
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

std::string HostText(const char* bytes, size_t count, bool utf8) {
  if (!utf8) return std::string(bytes, count);
  std::string text;
  for (size_t i = 0; i < count; ++i) AppendTextAsUtf8(text, static_cast<uint8_t>(bytes[i]));
  return text;
}

std::string LogText(std::string_view bytes, bool utf8) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    const bool control = byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80 && byte < 0xA0);
    if (control) {
      constexpr char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    } else if (c == '"' || c == '\\') {
      // Escaping the backslash keeps a typed \x1B (logged as \\x1B) distinct from a real 1Bh byte
      // (logged as \x1B).
      text += '\\';
      text += c;
    } else if (utf8) {
      AppendTextAsUtf8(text, byte);
    } else {
      text += c;
    }
  }
  return text;
}

void StandardOutputRelay::Write(const char* bytes, size_t count) {
  const std::string text = HostText(bytes, count, utf8_);
  if (holding_) {
    held_ += text;
  } else {
    WriteAll(fd_, text.data(), text.size());
  }
}

void StandardOutputRelay::Release() {
  holding_ = false;
  WriteAll(fd_, held_.data(), held_.size());
  held_.clear();
}

}  // namespace pc
