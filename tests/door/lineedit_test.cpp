/*
 * Checks the line editor by feeding it scripted keys and comparing what it shows, what the caller
 * is sent and the text it returns. Expected output is a list of sends, built from small helpers,
 * so a change in how bytes are grouped fails even when the screen would look the same. Most tests
 * pass tables of the caller's keys to one runner; the last boots a machine per case and types at
 * the local keyboard instead.
 */
#include "door/lineedit.h"

#include <string>
#include <vector>

#include "door/keys.h"
#include "door/options.h"
#include "door/output.h"
#include "door/scripted_line.h"
#include "support/fixture.h"

namespace {

using Sends = std::vector<std::string>;

// Each send as the local echo gets it; an empty send shows nothing.
std::vector<std::string> recorded;
// Each call adds one element, which keeps the send boundaries: "ab" in one send differs from "a"
// and "b" in two.
void Record(const rtl::PString& text) {
  recorded.push_back(text.Str());
}

// Moves the cursor without erasing, so blanking a cell takes a character written over it as well.
const std::string L = "\x1b[1D";  // cursor left
const std::string NL = "\r\n";

// Gives separate sends, not one long one; a count of 0 gives an empty list.
Sends Times(const std::string& text, size_t count) {
  return Sends(count, text);
}
// One send per character.
Sends Each(const std::string& chars) {
  Sends s;
  for (char c : chars) s.push_back(std::string(1, c));
  return s;
}
// The left list is taken by value, so shared constants such as kEmptyField stay unchanged when a
// case appends to them.
Sends operator+(Sends a, const Sends& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The caller's keys as they come over the line.
const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[K",
                  kUp = "\x1b[A", kDown = "\x1b[B", kDel = "\xd3", kBs = "\b", kEnter = "\r",
                  kEsc = "\x1b";  // last in the script, so it stands alone

class LineEditTest : public MachineTest {
 protected:
  // The recording is cleared last, so nothing echoed during start-up can count towards the first
  // case.
  void SetUp() override {
    MachineTest::SetUp();
    door::StartDoorRun();
    door::StartKeys();
    door::StartOutput();
    AttachScriptedLine();
    door::Pipeline().echoTarget = &Record;
    recorded.clear();
  }
};

// Cases are filled in by position, so one that sets a late field must also spell out those before
// it: the upper-casing case gives "", 5 and false just to reach forceUpper.
struct Case {
  const char* what;
  std::string keys;
  Sends sends;
  std::string result;
  std::string start = "";
  // Tied to kEmptyField, which is written out for a width of 5; a case with another width has to
  // build its own opening sends.
  uint8_t maxLen = 5;
  bool clearFirst = false;
  bool forceUpper = false;
  char fill = '.';
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A new line for each case, since the checks below compare all bytes sent and pending with
    // this case alone.
    AttachScriptedLine();
    recorded.clear();
    Line().Receive(c.keys);
    // Carries the starting text in and the result out.
    rtl::PString s(c.start);
    door::InputLine(s, c.maxLen, c.clearFirst, c.forceUpper, c.fill);
    EXPECT_EQ(recorded, c.sends) << c.what;
    std::string bytes;
    for (const std::string& send : c.sends) bytes += send;
    EXPECT_EQ(Line().sent, bytes) << c.what << ": the caller sees what the local screen shows";
    EXPECT_EQ(s.Str(), c.result) << c.what;
    // Nothing may be left over: the editor has to read every scripted key and stop at the last
    // one.
    EXPECT_EQ(Line().Pending(), "") << c.what;
  }
}

// An empty field of width 5 as first drawn: five dots, then five steps back to its start.
const Sends kEmptyField = Times(".", 5) + Times(L, 5);

// Enter redraws from the cursor to the end of the text, then blanks the rest of the field. With
// "abc" and the cursor on b, that is "b", "c" and two blanks. In a full field the cursor rests
// past the last cell, so a further key steps back one and replaces e with f.
TEST_F(LineEditTest, TypingAndEndingWithEnter) {
  RunCases({
      {"typed text, fill blanked on Enter", "abc" + kEnter,
       kEmptyField + Each("abc") + Times(" ", 2) + Sends{NL}, "abc"},
      {"a full field retypes its last character", "abcdef" + kEnter,
       kEmptyField + Each("abcde") + Sends{L, "f"} + Sends{NL}, "abcdf"},
      {"the editor overtypes", "abcde" + kLeft + kLeft + "x" + kEnter,
       kEmptyField + Each("abcde") + Sends{L, L, "x"} + Each("e") + Sends{NL}, "abcxe"},
      {"overtyping inside a text shorter than the field", "abc" + kHome + "x" + kEnter,
       kEmptyField + Each("abc") + Times(L, 3) + Sends{"x"} + Each("bc") + Times(" ", 2) +
           Sends{NL},
       "xbc"},
      {"Enter with the cursor inside redraws the rest", "abc" + kLeft + kLeft + kEnter,
       kEmptyField + Each("abc") + Sends{L, L} + Each("bc") + Times(" ", 2) + Sends{NL}, "abc"},
      {"an empty line", kEnter, kEmptyField + Times(" ", 5) + Sends{NL}, ""},
      {"upper-casing a to z only", "aB1z\xe1" + kEnter, kEmptyField + Each("AB1Z\xe1") + Sends{NL},
       "AB1Z\xe1", "", 5, false, true},
      {"blank fill, as the wall asks for it", "hi" + kEnter,
       Times(" ", 3) + Times(L, 3) + Each("hi") + Times(" ", 1) + Sends{NL}, "hi", "", 3, false,
       false, ' '},
  });
}

// Backspace inside "abcd", cursor on c, goes back 2 to the field's start, sends "acd" whole and
// two dots, then steps back 4 to column 1. Del there redraws from one column earlier, a character
// per send: back 1, "b", "d", a dot over the old last cell, back 2 to column 2.
TEST_F(LineEditTest, BackspaceAndDel) {
  RunCases({
      {"Backspace at the end is one send", "abc" + kBs + kEnter,
       kEmptyField + Each("abc") + Sends{L + "." + L} + Times(" ", 3) + Sends{NL}, "ab"},
      {"Backspace inside redraws the field", "abcd" + kLeft + kLeft + kBs + kEnter,
       kEmptyField + Each("abcd") + Sends{L, L} + Times(L, 2) + Sends{"acd"} + Times(".", 2) +
           Times(L, 4) + Each("cd") + Times(" ", 2) + Sends{NL},
       "acd"},
      {"Backspace inside a full field", "abcde" + kHome + kRight + kRight + kBs + kEnter,
       kEmptyField + Each("abcde") + Times(L, 5) + Each("ab") + Times(L, 2) + Sends{"acde"} +
           Times(".", 1) + Times(L, 4) + Each("cde") + Times(" ", 1) + Sends{NL},
       "acde"},
      {"Backspace and Left at the start do nothing", kBs + kLeft + "ab" + kEnter,
       kEmptyField + Each("ab") + Times(" ", 3) + Sends{NL}, "ab"},
      {"Del at the start", "abc" + kHome + kDel + kEnter,
       kEmptyField + Each("abc") + Times(L, 3) + Each("bc.") + Times(L, 3) + Each("bc") +
           Times(" ", 3) + Sends{NL},
       "bc"},
      {"Del inside", "abcd" + kLeft + kLeft + kDel + kEnter,
       kEmptyField + Each("abcd") + Sends{L, L} + Sends{L} + Each("bd.") + Times(L, 2) + Each("d") +
           Times(" ", 2) + Sends{NL},
       "abd"},
      {"Del at the end removes nothing but redraws", "abc" + kDel + kEnter,
       kEmptyField + Each("abc") + Sends{L} + Each("c.") + Sends{L} + Times(" ", 2) + Sends{NL},
       "abc"},
      {"Del in an empty field", kDel + kEnter, kEmptyField + Times(" ", 5) + Sends{NL}, ""},
  });
}

// Right and End move by sending the characters they pass over again. In the case with raw codes,
// 199 goes Home, 203 cannot go further left, d overtypes a, and 211 deletes b, leaving "dc". Its
// literal is split before the d because a hex escape would otherwise take that letter as another
// digit.
TEST_F(LineEditTest, CursorKeys) {
  RunCases({
      {"Home then End", "abc" + kHome + kEnd + kEnter,
       kEmptyField + Each("abc") + Times(L, 3) + Each("abc") + Times(" ", 2) + Sends{NL}, "abc"},
      {"Right passes over a character", "abc" + kHome + kRight + kEnter,
       kEmptyField + Each("abc") + Times(L, 3) + Each("a") + Each("bc") + Times(" ", 2) + Sends{NL},
       "abc"},
      {"Right, End and Home where they cannot move", "ab" + kRight + kEnd + kHome + kHome + kEnter,
       kEmptyField + Each("ab") + Times(L, 2) + Each("ab") + Times(" ", 3) + Sends{NL}, "ab"},
      {"Up, Down and control codes do nothing", "ab" + kUp + kDown + "\x01\t" + kEnter,
       kEmptyField + Each("ab") + Times(" ", 3) + Sends{NL}, "ab"},
      {"the caller's 199, 203 and 211 edit",
       "abc\xc7\xcb"
       "d\xd3" +
           kEnter,
       kEmptyField + Each("abc") + Times(L, 3) + Each("d") + Sends{L} + Each("dc.") + Times(L, 2) +
           Each("c") + Times(" ", 3) + Sends{NL},
       "dc"},
      {"the caller's other high characters are text", "\xc9\xd2\x80\xff" + kEnter,
       kEmptyField + Each("\xc9\xd2\x80\xff") + Times(" ", 1) + Sends{NL}, "\xc9\xd2\x80\xff"},
  });
}

// Esc brings back the starting text as it stood after ClearFirst and the cut to the field's width:
// "abcdefg" returns as "abcde", and "hello" with ClearFirst as an empty line. The restored text
// goes out as one send, unlike Enter's redraw.
TEST_F(LineEditTest, StartingTextAndEsc) {
  RunCases({
      {"Esc drops what was typed and blanks the field", "abc" + kEsc,
       kEmptyField + Each("abc") + Times(L, 3) + Times(" ", 5) + Sends{NL}, ""},
      {"a starting text is shown and kept by Esc", "x" + kEsc,
       Sends{"hi"} + Times(".", 3) + Times(L, 3) + Each("x") + Times(L, 3) + Sends{"hi"} +
           Times(" ", 3) + Sends{NL},
       "hi", "hi"},
      {"a starting text is edited from its end", kBs + "y" + kEnter,
       Sends{"hi"} + Times(".", 3) + Times(L, 3) + Sends{L + "." + L} + Each("y") + Times(" ", 3) +
           Sends{NL},
       "hy", "hi"},
      {"ClearFirst starts empty and Esc returns empty", "x" + kEsc,
       kEmptyField + Each("x") + Sends{L} + Times(" ", 5) + Sends{NL}, "", "hello", 5, true},
      {"a long starting text is cut, also for Esc", "x" + kEsc,
       Sends{"abcde"} + Sends{L} + Each("x") + Times(L, 5) + Sends{"abcde"} + Sends{NL}, "abcde",
       "abcdefg"},
      {"a long starting text is cut for Enter", kEnter, Sends{"abcde"} + Sends{NL}, "abcde",
       "abcdefg"},
  });
}

// A field of width 0 takes no character: nothing is written past it.
TEST_F(LineEditTest, ZeroWidthFieldTakesNoCharacters) {
  // The starting "abc" is cut to nothing, so the line end is the only send for either ending key.
  RunCases({
      {"Enter", "xy" + kBs + kDel + kEnter, Sends{NL}, "", "abc", 0},
      {"Esc", "xy" + kEsc, Sends{NL}, "", "abc", 0},
  });
}

// The sysop types at the local keyboard: local cursor keys edit, other Alt
// keys and Ins without Shift are characters, and a local Esc ends the line at
// once.
TEST_F(LineEditTest, SysopTypesOnTheLocalKeyboard) {
  struct LocalCase {
    const char* keyScript;
    Sends sends;
    std::string result;
  };
  // Alt-A has scan code 30 and Ins 82; folding adds 128, giving the characters 0x9E and 0xD2. In
  // the second case, a decoded Esc would turn the following "[A" into Up and the line would not
  // end there.
  const LocalCase cases[] = {
      {"ab<Alt-A><Ins><Home><Del><Enter>",
       kEmptyField + Each("ab\x9e\xd2") + Times(L, 4) + Each("b\x9e\xd2.") + Times(L, 4) +
           Each("b\x9e\xd2") + Times(" ", 2) + Sends{NL},
       "b\x9e\xd2"},
      {"q<Esc>[A", kEmptyField + Each("q") + Sends{L} + Times(" ", 5) + Sends{NL}, ""},
  };
  for (const LocalCase& c : cases) {
    // The key script belongs to the machine's configuration, so each case boots again and must
    // repeat the fixture's start-up steps, the echo hook included.
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.keyScript = c.keyScript;
    Boot(config);
    door::StartDoorRun();
    door::StartKeys();
    door::StartOutput();
    AttachScriptedLine();
    Backstop(10'000'000, kEnter);
    door::Pipeline().echoTarget = &Record;
    recorded.clear();
    rtl::PString s;
    door::InputLine(s, 5, false, false, '.');
    EXPECT_EQ(recorded, c.sends) << c.keyScript;
    EXPECT_EQ(s.Str(), c.result) << c.keyScript;
    // The key that ended the line has to be the sysop's, not one from the caller's side.
    EXPECT_FALSE(door::LastKeyRemote()) << c.keyScript;
  }
}

}  // namespace
