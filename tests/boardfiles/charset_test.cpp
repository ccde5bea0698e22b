// What a caller's terminal type says of its character set.
#include "charset.h"

#include <gtest/gtest.h>

namespace {

// Case makes no difference to the answer, as "xterm-256color" and "XTERM" show. A type that tells
// nothing of its character set, such as "vt100", and an empty one must give Unknown, not a
// default.
TEST(CharsetTest, TheTerminalTypeTellsTheCharacterSetWhereItCan) {
  const struct {
    const char* type;
    board::TypeCharset charset;
  } cases[] = {
      {"ANSI", board::TypeCharset::Cp437},
      {"ansi-bbs", board::TypeCharset::Cp437},
      {"PCANSI", board::TypeCharset::Cp437},
      {"syncterm", board::TypeCharset::Cp437},
      {"xterm-256color", board::TypeCharset::Utf8},
      {"XTERM", board::TypeCharset::Utf8},
      {"screen.xterm", board::TypeCharset::Utf8},
      {"tmux-256color", board::TypeCharset::Utf8},
      {"rxvt-unicode", board::TypeCharset::Utf8},
      {"linux", board::TypeCharset::Utf8},
      {"vt100", board::TypeCharset::Unknown},
      {"dumb", board::TypeCharset::Unknown},
      {"", board::TypeCharset::Unknown},
  };
  for (const auto& c : cases) {
    // The type goes out with a failed check, so the row names itself, and the rows after it still
    // run.
    EXPECT_EQ(board::CharsetOfTerminalType(c.type), c.charset) << c.type;
  }
}

}  // namespace
