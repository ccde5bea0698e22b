/*
 * Checks how text bound for the standard output is held, turned from code page 437 into UTF-8 and
 * escaped for a log, and which locale settings count as UTF-8. The relay tests put a capture on
 * descriptor 1 before they write, so each Take() shows what has come out since the one before. The
 * last test goes through the console of a running machine instead of a relay of its own.
 */
#include "pc/host/hostoutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "pc/host/console.h"
#include "support/capture.h"
#include "support/fixture.h"

namespace {

TEST(StandardOutputRelay, HeldTextComesOutOnReleaseInOrder) {
  FdCapture out(1);
  pc::StandardOutputRelay relay(1, false);
  relay.Write("before ", 7);
  EXPECT_EQ(out.Take(), "before ");
  relay.Hold();
  relay.Write("one ", 4);
  // The size of 5 counts the NUL: a relay that took the text as a C string would lose the "!"
  // after it.
  relay.Write("two\0!", 5);
  EXPECT_EQ(out.Take(), "");
  relay.Release();
  EXPECT_EQ(out.Take(), std::string("one two\0!", 9));
  relay.Write("after", 5);
  EXPECT_EQ(out.Take(), "after");
  relay.Release();  // nothing held: nothing repeated
  EXPECT_EQ(out.Take(), "");
}

// The help's rule and a frame under a UTF-8 locale; bytes under any other.
TEST(StandardOutputRelay, CodePage437IsUtf8ForAUtf8Locale) {
  // CR, LF and ESC have to come through unconverted, although code page 437 has glyphs at those
  // codes too.
  const std::string text = " \xC4\xC4 \xC9\xBB caf\x82\r\n\x1b[0m";
  for (bool utf8 : {true, false}) {
    FdCapture out(1);
    pc::StandardOutputRelay relay(1, utf8);
    relay.Hold();
    relay.Write(text.data(), text.size());
    relay.Release();
    EXPECT_EQ(out.Take(), utf8 ? " \u2500\u2500 \u2554\u2557 caf\u00e9\r\n\x1b[0m" : text);
  }
}

// LC_ALL goes before LC_CTYPE and that before LANG, and an empty value counts as unset: with "",
// "de_DE.UTF-8" and "C" it is LC_CTYPE that decides.
TEST(HostLocale, TheFirstVariableSetDecides) {
  const struct {
    const char *all, *ctype, *lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "C.UTF-8", true}, {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "C", false},      {"C", nullptr, "C.UTF-8", false},
      {"", "de_DE.UTF-8", "C", true},      {nullptr, nullptr, nullptr, false},
  };
  auto set = [](const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  // Copies, since setenv may invalidate what getenv returned; nullopt keeps a variable that was
  // unset apart from an empty one.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  for (const auto& c : cases) {
    set("LC_ALL", c.all);
    set("LC_CTYPE", c.ctype);
    set("LANG", c.lang);
    EXPECT_EQ(pc::HostLocaleIsUtf8(), c.utf8) << (c.lang ? c.lang : "-");
  }
  for (const auto& [name, value] : saved) set(name, value ? value->c_str() : nullptr);
}

// A field that others wrote stays one field of one line, and steers no
// terminal: in UTF-8 the letters 80h-9Fh are letters, in an 8-bit set they
// are the terminal's C1 controls (9Bh its CSI).
TEST(LogText, ControlsQuotesAndBackslashesAreShownNotActedOn) {
  // A backslash is doubled so that a typed \x1B can't pass for an escaped ESC.
  const struct {
    std::string text;
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {"Ann Caller", "Ann Caller", "Ann Caller"},
      {"\x1b[2J\abell", "\\x1B[2J\\x07bell", "\\x1B[2J\\x07bell"},
      {"x\r\n2026-12-24 14:50:01 node 9", "x\\x0D\\x0A2026-12-24 14:50:01 node 9",
       "x\\x0D\\x0A2026-12-24 14:50:01 node 9"},
      {std::string("a\0b\x7F", 4), "a\\x00b\\x7F", "a\\x00b\\x7F"},
      {"say \"hi\" C:\\DOOR", "say \\\"hi\\\" C:\\\\DOOR", "say \\\"hi\\\" C:\\\\DOOR"},
      {"\x80\x9B[31m\x9F", "\u00C7\u00A2[31m\u0192", "\\x80\\x9B[31m\\x9F"},
      {"caf\x82 \xA0\xB0\xFF", "caf\u00E9 \u00E1\u2591\u00A0", "caf\\x82 \xA0\xB0\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::LogText(c.text, true), c.utf8) << c.utf8;
    EXPECT_EQ(pc::LogText(c.text, false), c.bytes) << c.utf8;
  }
}

class HeadlessOutputTest : public MachineTest {};

TEST_F(HeadlessOutputTest, StandardOutputGoesStraightToTheRealOne) {
  FdCapture stdoutCapture(1);
  pc::TheMachine().Console().StandardOutput("Hello\r\n", 7);
  // Taken before the power goes off, so text held until the stop would fail here.
  const std::string whileRunning = stdoutCapture.Take();
  pc::PowerOff();
  EXPECT_EQ(whileRunning, "Hello\r\n");
  EXPECT_EQ(stdoutCapture.Release(), "");  // nothing repeated at the stop
}

}  // namespace
