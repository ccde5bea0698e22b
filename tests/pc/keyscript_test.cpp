/*
 * Parses key scripts into steps and compares them with the expected keystrokes and waits. Plain
 * characters become keys with scan codes and shift bits, and names in angle brackets become
 * special keys or pauses. A faulty script still yields the steps before the fault, together with
 * an error text that says where it lies.
 */
#include "pc/host/keyscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.h"

namespace {

using pc::KeyStroke;
using pc::ScriptStep;

ScriptStep Key(uint8_t ascii, uint8_t scan, uint8_t shiftBits = 0) {
  return {ScriptStep::Kind::Key, {ascii, scan, shiftBits}, 0};
}
ScriptStep Wait(uint32_t ms) {
  return {ScriptStep::Kind::Wait, {}, ms};
}

// Steps are compared whole, so a wrong scan code or shift bit fails the case just as a wrong
// character does.
struct ParseCase {
  const char* script;
  std::vector<ScriptStep> steps;
};

TEST(KeyScriptParse, CharactersNamesAndWaits) {
  const ParseCase cases[] = {
      {"", {}},
      {"yA", {Key('y', 0x15), Key('A', 0x1E, pc::ShiftBit::LeftShift)}},
      {"<Enter>", {Key(0x0D, 0x1C)}},
      {"<Lt>x>",
       {Key('<', 0x33, pc::ShiftBit::LeftShift), Key('x', 0x2D),
        Key('>', 0x34, pc::ShiftBit::LeftShift)}},
      {"<Wait:250><Wait:0>", {Wait(250), Wait(0)}},
      {"<F1><Alt-H><Shift-Up><Ctrl-C>",
       {Key(0, 0x3B), Key(0, 0x23, pc::ShiftBit::Alt), Key(0, 0x48, pc::ShiftBit::LeftShift),
        Key(0x03, 0x2E, pc::ShiftBit::Ctrl)}},
      // UTF-8 text is typed as its code page 437 bytes.
      {"\xC3\xA9\xE2\x94\x80", {Key(0x82, 0), Key(0xC4, 0)}},
      {"a b", {Key('a', 0x1E), Key(' ', 0x39), Key('b', 0x30)}},
      {"<lt><wait:5><ENTER>", {Key('<', 0x33, pc::ShiftBit::LeftShift), Wait(5), Key(0x0D, 0x1C)}},
  };
  for (const ParseCase& c : cases) {
    const pc::KeyScript script = pc::ParseKeyScript(c.script);
    EXPECT_EQ(script.error, "") << c.script;
    EXPECT_EQ(script.steps, c.steps) << c.script;
  }
}

struct BadCase {
  const char* script;
  size_t goodSteps;      // typed before the fault
  const char* position;  // "at character N" of the fault
};

TEST(KeyScriptParse, AFaultStopsTheScriptThereAndIsNamed) {
  // Positions count from 1 and point at the start of the faulty item: in "ab<Foo>cd" that is the
  // bracket, character 3. A wait of 86400001 is refused although it would fit the 32-bit field, so
  // the parser keeps a tighter range than the type.
  const BadCase cases[] = {
      {"ab<Foo>cd", 2, "at character 3"},
      {"<Enter", 0, "at character 1"},
      {"x<Wait:>", 1, "at character 2"},
      {"<Wait:-1>", 0, "at character 1"},
      {"<Wait:1x>", 0, "at character 1"},
      {"<Wait:99999999999999999999>", 0, "at character 1"},
      {"<Wait:86400001>", 0, "at character 1"},
      {"<Shift->", 0, "at character 1"},
      {"ok\xC3", 2, "at character 3"},  // broken off
      {"ok\xE2\x94"
       "a",
       2, "at character 3"},                   // broken off by a character
      {"\xE6\x97\xA5!", 0, "at character 1"},  // no such glyph
  };
  for (const BadCase& c : cases) {
    const pc::KeyScript script = pc::ParseKeyScript(c.script);
    // Parsing does not resume after a fault: "ab<Foo>cd" keeps the steps for a and b, and cd is
    // never typed.
    EXPECT_EQ(script.steps.size(), c.goodSteps) << c.script;
    EXPECT_NE(script.error.find("DOORPC_KEYS"), std::string::npos) << c.script;
    EXPECT_NE(script.error.find(c.position), std::string::npos) << c.script << ": " << script.error;
  }
  // The message also quotes the offending name, not just its position.
  EXPECT_NE(pc::ParseKeyScript("ab<Foo>").error.find("<Foo>"), std::string::npos);
}

}  // namespace
