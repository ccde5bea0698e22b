// The program's standard output on the host. While a full-screen console owns
// the terminal the text is on the screen already; a copy is kept and written
// out once the terminal is given back, so that the sysop loses none of it.
// Under a UTF-8 locale the program's code page 437 is written as UTF-8.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// Writes everything, going on after short writes and interrupted calls.
bool WriteAll(int fd, const char* bytes, size_t count);

// The host's locale (LC_ALL, LC_CTYPE, LANG, the first one set) is UTF-8.
bool HostLocaleIsUtf8();
// Code page 437 text as the host's terminal shows it.
std::string HostText(const char* bytes, size_t count, bool utf8);
// Code page 437 text that others wrote (a caller, a board), as one field of
// a line of a log in the host's character set: it cannot end the line, the
// field or steer a terminal that shows it. A quote is \" and a backslash
// \\; a control byte is \xHH (00h-1Fh, 7Fh, and where the host's set is not
// UTF-8 also 80h-9Fh, which a terminal of an 8-bit set takes as controls).
std::string LogText(std::string_view bytes, bool utf8);

class StandardOutputRelay {
 public:
  StandardOutputRelay(int fd, bool utf8) : fd_(fd), utf8_(utf8) {}
  void Write(const char* bytes, size_t count);
  // From now on keep a copy instead of writing.
  void Hold() { holding_ = true; }
  // Writes the copy, then writes straight through again.
  void Release();

 private:
  int fd_;
  bool utf8_;
  bool holding_ = false;
  std::string held_;
};

}  // namespace pc
