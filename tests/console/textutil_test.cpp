/*
 * Checks the console's text helpers against tables of inputs and exact expected results. The
 * formatting and parsing tests need no machine, while the clock, cursor, shift key and file tests
 * run on the fixture's emulated one. Those call a helper and then look at what it left behind: the
 * video state, words in the BIOS data area, or its answer about real files made on the host. Both
 * groups pin down edge behaviour, such as wrapped numbers and cut names, that callers may depend
 * on.
 */
#include "console/textutil.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/abi/bda.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "rtl/system.h"
#include "support/fixture.h"

namespace {

using console::CentreText;
using console::FormatDate;
using console::FormatTime;
using console::IntToText;
using console::PadRight;
using console::TextToInt;
using console::UpperCase;

class TextUtilTest : public MachineTest {
 protected:
  // The order matters: the machine comes up first, then the runtime, then the unit under test,
  // which works through both.
  void SetUp() override {
    MachineTest::SetUp();
    rtl::StartSystem();  // file names go to DOS from the data segment
    console::StartTextUtil();
  }
};

TEST(TextFormatting, IntToText) {
  struct Case {
    int32_t value;
    uint8_t width;
    std::string text;
  };
  // The width is a minimum and counts the minus sign: -5 in 3 gets one space, while 123 in 2 keeps
  // all its digits.
  const Case cases[] = {
      {5, 3, "  5"},
      {-12, 0, "-12"},
      {123, 2, "123"},
      {-5, 3, " -5"},
      {0, 0, "0"},
      {0, 1, "0"},
      {42, 6, "    42"},
      {-100, 3, "-100"},
      {INT32_MIN, 0, "-2147483648"},
      {INT32_MAX, 11, " 2147483647"},
  };
  for (const Case& c : cases) EXPECT_EQ(IntToText(c.value, c.width).Str(), c.text) << c.value;
}

TEST(TextFormatting, TextToInt) {
  struct Case {
    std::string text;
    int16_t value;
  };
  // The text is read as a 32-bit number, and its low 16 bits are the result: 70000 gives 70000 -
  // 65536 = 4464, and 2147483647 (7FFFFFFFh) gives FFFFh, which is -1. Text that does not parse
  // gives 0, so a caller cannot tell it from a real zero. Leading spaces are skipped, but a tab or
  // a trailing space spoils the number.
  const Case cases[] = {
      {"", 0},
      {"12a", 0},
      {"abc", 0},
      {" 42", 42},
      {"   -7", -7},
      {"+15", 15},
      {"-", 0},
      {"+", 0},
      {"42 ", 0},
      {"4 2", 0},
      {"$FF", 255},
      {"$ff", 255},
      {"-$10", -16},
      {"$", 0},
      {"$G", 0},
      {"65535", -1},
      {"65536", 0},
      {"70000", 4464},
      {"-32768", -32768},
      {"32768", -32768},
      {"2147483647", -1},
      {"2147483648", 0},
      {"-2147483648", 0},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
      {"0012", 12},
      {"--1", 0},
      {"\t5", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextToInt(rtl::PString(c.text)), c.value) << "'" << c.text << "'";
}

TEST(TextFormatting, PadCentreAndUpper) {
  // The width is exact here: longer text loses its end.
  EXPECT_EQ(PadRight("abcdef", 4).Str(), "abcd");
  EXPECT_EQ(PadRight("ab", 5, '.').Str(), "ab...");
  EXPECT_EQ(PadRight("", 3).Str(), "   ");
  EXPECT_EQ(PadRight("abc", 0).Str(), "");

  struct Case {
    std::string text;
    uint8_t width;
    std::string centred;
  };
  // An odd spare column goes to the right: "abc" in 8 leaves 5, split 2 and 3. Text that is too
  // long loses both ends by the same halving: "abcde" in 2 drops 3, one on the left and two on the
  // right, leaving "bc".
  const Case cases[] = {
      {"abc", 8, "..abc..."}, {"abcdef", 4, "bcde"}, {"", 4, "...."}, {"ab", 3, "ab."},
      {"abcde", 2, "bc"},     {"ab", 2, "ab"},       {"abc", 0, ""},  {"a", 4, ".a.."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CentreText(rtl::PString(c.text), c.width, '.').Str(), c.centred) << c.text;

  // The backquote and the brace sit just outside a to z in ASCII, so they catch a range that is
  // off by one. Bytes from 80h up stay as they are.
  const rtl::PString mixed("abc XYZ z{`@\x84\x81\xe9 123");
  EXPECT_EQ(UpperCase(mixed).Str(), "ABC XYZ Z{`@\x84\x81\xe9 123");
  EXPECT_EQ(mixed.Str(), "abc XYZ z{`@\x84\x81\xe9 123");  // the argument is untouched
}

TEST(TextFormatting, TimeInBothForms) {
  struct Case {
    uint8_t hour, minute, second;
    char style;
    std::string text;
  };
  // In the U style only hours from 13 up are reduced by 12 and padded to two columns, so 14 gives
  // " 2" but 9 stays "9". Midnight stays 0, and noon is 12 p.m. An unknown style letter falls back
  // to the 24-hour form.
  const Case cases[] = {
      {14, 5, 9, 'U', " 2:05:09 p.m."}, {23, 59, 59, 'U', "11:59:59 p.m."},
      {12, 0, 0, 'U', "12:00:00 p.m."}, {12, 30, 0, 'u', "12:30:00 p.m."},
      {13, 0, 0, 'U', " 1:00:00 p.m."}, {9, 5, 9, 'U', "9:05:09 a.m."},
      {0, 15, 0, 'U', "0:15:00 a.m."},  {11, 59, 59, 'u', "11:59:59 a.m."},
      {7, 8, 9, 'E', "7:08:09"},        {23, 59, 59, 'E', "23:59:59"},
      {0, 0, 5, 'E', "0:00:05"},        {13, 0, 0, 'x', "13:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTime(c.hour, c.minute, c.second, c.style).Str(), c.text) << c.text;
  }
}

TEST(TextFormatting, DateInEachStyle) {
  struct Case {
    uint16_t year;
    uint8_t month, day, dayOfWeek;
    char style;
    std::string text;
  };
  // The weekday is passed in, counted from 0 for Sunday. An unknown style letter gives the same
  // year-first short form as E.
  const Case cases[] = {
      {1997, 1, 5, 0, 'L', "Sunday January 5, 1997"},
      {1997, 1, 5, 0, 'l', "Sunday January 5, 1997"},
      {2024, 9, 25, 3, 'L', "Wednesday September 25, 2024"},
      {1997, 1, 5, 0, 'M', "Sun 1997-01-05"},
      {2023, 12, 31, 0, 'm', "Sun 2023-12-31"},
      {1997, 1, 5, 0, 'U', "01/05/97"},
      {2005, 11, 30, 3, 'u', "11/30/05"},
      {1997, 1, 5, 0, 'E', "97-01-05"},
      {2000, 10, 9, 1, 'x', "00-10-09"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDate(c.year, c.month, c.day, c.dayOfWeek, c.style).Str(), c.text) << c.text;
  }
}

TEST_F(TextUtilTest, TimeAndDateComeFromTheDosClock) {
  // The test machine's day starts at noon.
  EXPECT_EQ(console::TimeText('E').Str(), "12:00:00");
  EXPECT_EQ(console::TimeText('U').Str(), "12:00:00 p.m.");
  // The 64-bit factor is needed: 3723000000 microseconds do not fit in a 32-bit int.
  pc::TheMachine().Clk().Advance(int64_t{3723} * 1000000);  // 1 h 2 min 3 s
  EXPECT_EQ(console::TimeText('U').Str(), " 1:02:03 p.m.");

  // The expected date is read from the same clock, so no calendar day is fixed here.
  const pc::CalendarDate d = pc::TheMachine().Clk().Today();
  EXPECT_EQ(console::DateText('M').Str(),
            FormatDate(d.year, d.month, d.day, d.dayOfWeek, 'M').Str());
  const rtl::PString us = console::DateText('U');
  EXPECT_EQ(us.Length(), 8u);
  // Copy counts from 0, so 0, 3 and 6 step over the slashes of "MM/DD/YY".
  EXPECT_EQ(TextToInt(us.Copy(0, 2)), d.month);
  EXPECT_EQ(TextToInt(us.Copy(3, 2)), d.day);
  EXPECT_EQ(TextToInt(us.Copy(6, 2)), d.year % 100);
}

TEST_F(TextUtilTest, CursorShapes) {
  pc::Video& video = pc::TheMachine().Vid();
  // Reads the video state anew at each call, so one lambda serves after every change.
  const auto shape = [&] {
    return std::pair<int, int>(video.Cursor().startLine, video.Cursor().endLine);
  };

  console::RestoreCursor();  // nothing set yet: the underline
  EXPECT_EQ(shape(), std::pair(6, 7));
  console::SetCursorShape('b');
  EXPECT_EQ(shape(), std::pair(0, 7));
  console::HideCursor();
  // Bit 5 of the start line (20h) switches the cursor off on VGA hardware.
  EXPECT_EQ(shape(), std::pair(0x20, 0));
  console::RestoreCursor();  // "b" was remembered
  EXPECT_EQ(shape(), std::pair(0, 7));
  console::SetCursorShape('H');
  EXPECT_EQ(shape(), std::pair(4, 7));
  console::SetCursorShape('q');  // not a shape: nothing changes, nothing remembered
  EXPECT_EQ(shape(), std::pair(4, 7));
  console::SetCursorShape('n');
  console::RestoreCursor();
  // The "n" was not remembered either: the lines are still those set by "H".
  EXPECT_EQ(shape(), std::pair(4, 7));
  console::SetCursorShape('U');
  console::HideCursor();
  console::RestoreCursor();
  EXPECT_EQ(shape(), std::pair(6, 7));
  // The BIOS keeps the start line in the high byte and the end line in the low one.
  const uint16_t biosShape = pc::PeekW(pc::kBiosDataSegment, pc::bda::CursorShape);
  EXPECT_EQ(biosShape, 0x0607);
}

TEST_F(TextUtilTest, HardwareCursorIsAbsoluteOnScreen) {
  console::SetHardwareCursor(1, 1);
  EXPECT_EQ(pc::TheMachine().Vid().Cursor().column, 0);
  EXPECT_EQ(pc::TheMachine().Vid().Cursor().row, 0);
  console::SetHardwareCursor(80, 2);
  EXPECT_EQ(pc::TheMachine().Vid().Cursor().column, 79);
  EXPECT_EQ(pc::TheMachine().Vid().Cursor().row, 1);
  // Row in the high byte, column in the low one, both from 0: row 1 and column 79 (4Fh) make
  // 014Fh.
  EXPECT_EQ(pc::PeekW(pc::kBiosDataSegment, pc::bda::CursorPositions), 0x014F);
}

TEST_F(TextUtilTest, ShiftPressedReadsEitherShiftBit) {
  struct Case {
    uint8_t flags;
    bool shift;
  };
  // Bits 0 and 1 are the two Shift keys. FEh has bit 1 set among others, so the test must mask and
  // not compare the whole byte.
  const Case cases[] = {{0x00, false}, {0x01, true},  {0x02, true}, {0x03, true},
                        {0x0C, false}, {0xF0, false}, {0xFE, true}};
  for (const Case& c : cases) {
    pc::Poke(pc::kBiosDataSegment, pc::bda::KeyboardFlags, c.flags);
    EXPECT_EQ(console::ShiftPressed(), c.shift) << int(c.flags);
  }
}

TEST_F(TextUtilTest, FileExistsForFilesOnly) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("textutil." + std::to_string(::getpid()));
  fs::create_directories(dir / "Sub");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // lookups.
  std::ofstream(dir / "Wall.Dat") << "x";
  const std::string dos = "C:" + dir.string();  // drive C: is the host's "/"

  EXPECT_TRUE(console::FileExists(rtl::PString(dos + "/Wall.Dat")));
  EXPECT_TRUE(console::FileExists(rtl::PString(dos + "\\WALL.DAT")));  // DOS names ignore case
  EXPECT_FALSE(console::FileExists(rtl::PString(dos + "/Sub")));
  EXPECT_FALSE(console::FileExists(rtl::PString(dos + "/Missing.Dat")));
  EXPECT_FALSE(console::FileExists(rtl::PString("")));

  // The name is cut at 79 characters: an 80-character name ending in
  // "Wall.Dat" finds only the file "Wall.Da".
  const std::string sub(80 - dos.size() - 1 - 1 - 8, 'd');
  fs::create_directories(dir / sub);
  // Only the shortened name exists, so a hit below can come only from the cut.
  std::ofstream(dir / sub / "Wall.Da") << "x";
  const std::string longName = dos + "/" + sub + "/Wall.Dat";
  ASSERT_EQ(longName.size(), 80u);
  EXPECT_TRUE(console::FileExists(rtl::PString(longName)));

  fs::remove_all(dir);
}

}  // namespace
