/*
 * Fills the text screen of a booted machine, powers it off and reads back the dump file named in
 * its configuration. The dump is written at the stop, so the tests draw first and read only after
 * PowerOff. It holds a line of UTF-8 glyphs for each row, a separator, a line of hex attributes
 * for each row and the cursor position.
 */
#include "pc/host/screendump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pc/cpu.h"
#include "support/capture.h"
#include "support/fixture.h"

namespace {

constexpr uint16_t kText = 0xB800;
constexpr uint8_t kVideoInt = 0x10;

class ScreenDumpTest : public MachineTest {
 protected:
  void SetUp() override {
    // One file per test: ctest runs the tests side by side.
    path_ = testing::TempDir() + "screen-dump-" +
            testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // A file left by an earlier run could otherwise pass for this run's dump.
    std::remove(path_.c_str());
    auto config = pc::MachineConfig::ForTests();
    config.screenDump = path_;
    Boot(config);
    pc::Regs mode;
    mode.ax = 0x0003;  // text mode 3, cleared to blanks in 07h
    pc::Intr(kVideoInt, mode);
  }
  static void Put(int row, int column, uint8_t ch, uint8_t attr) {
    // A cell is two bytes, character then attribute: row 24, column 79 gives (24 * 80 + 79) * 2 =
    // 3998, with its attribute at 3999.
    const uint16_t offset = static_cast<uint16_t>((row * 80 + column) * 2);
    pc::Poke(kText, offset, ch);
    pc::Poke(kText, offset + 1, attr);
  }
  static void SetCursor(uint8_t row, uint8_t column) {
    pc::Regs r;
    r.SetAh(0x02);
    r.SetDh(row);
    r.SetDl(column);
    pc::Intr(kVideoInt, r);
  }
  std::string Dumped() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string path_;
};

TEST_F(ScreenDumpTest, GlyphsAttributesAndCursorOfEveryRow) {
  Put(0, 0, 'H', 0x1F);
  Put(0, 1, 'i', 0x4E);
  Put(0, 2, 0x01, 0x8F);    // the smiley
  Put(24, 79, 0xC4, 0x70);  // a box line in the last cell
  SetCursor(2, 4);
  pc::PowerOff();

  // Three glyphs and 77 blanks make 80 columns; the smiley takes three bytes in UTF-8 but one
  // column.
  std::string expected = "Hi\u263A" + std::string(77, ' ') + "\n";
  for (int r = 1; r < 24; ++r) expected += std::string(80, ' ') + "\n";
  expected += std::string(79, ' ') + "\u2500\n";
  expected += "--\n";
  std::string attrs07;
  for (int c = 0; c < 80; ++c) attrs07 += "07";
  // Each attribute is two hex digits, so the three cells set above replace the first six
  // characters.
  expected += "1F4E8F" + attrs07.substr(6) + "\n";
  for (int r = 1; r < 24; ++r) expected += attrs07 + "\n";
  expected += attrs07.substr(2) + "70\n";
  // Column comes first and both count from 1, so row 2, column 4 reads 5,3.
  expected += "cursor 5,3\n";
  EXPECT_EQ(Dumped(), expected);
}

TEST_F(ScreenDumpTest, FiftyRowsGiveFiftyLinesEach) {
  pc::Regs font;
  font.ax = 0x1112;  // the 8x8 font: 50 rows on a VGA
  pc::Intr(kVideoInt, font);
  SetCursor(49, 79);
  pc::PowerOff();
  const std::string text = Dumped();
  // Fifty glyph rows, the separator, fifty attribute rows and the cursor line make 102 newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50 + 1 + 50 + 1);
  EXPECT_NE(text.find("\n--\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 14), "\ncursor 80,50\n");
}

TEST_F(ScreenDumpTest, AFileThatCannotBeWrittenIsToldOnTheStandardError) {
  FdCapture stderrCapture(2);
  auto config = pc::MachineConfig::ForTests();
  config.screenDump = "/nonexistent-directory/screen.txt";
  Boot(config);
  pc::PowerOff();
  EXPECT_EQ(stderrCapture.Release(),
            "DOORPC_SCREEN_DUMP: /nonexistent-directory/screen.txt: No such file or directory\n");
}

}  // namespace
