/*
 * Tests the screen, keyboard, sound and delay routines of rtl::crt against the emulated hardware
 * beneath them. The parameterized tests run once with direct video and once through the BIOS, and
 * their fixture puts a counting handler in front of int 10h to tell the two apart. Screen results
 * are mostly read from the machine's own video memory and cursor, not just from the library's
 * state. A test that boots another machine has to start the system library and then Crt again
 * before using them.
 */
#include "rtl/crt.h"

#include <array>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/video.h"
#include "rtl_fixture.h"

namespace crt = rtl::crt;

namespace {

// Every test runs on both video paths; a watch on int 10h shows which one.
class CrtTest : public RtlTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The order matters: the base fixture readies the machine, StartCrt sets up the Crt state, and
  // directVideo is set after that so the start cannot override it. The old int 10h vector is
  // fetched before it is replaced, because the handler forwards each call to it and the BIOS still
  // does the work.
  void SetUp() override {
    RtlTest::SetUp();
    crt::StartCrt();
    crt::Crt().directVideo = GetParam();
    const pc::FarPtr bios = pc::GetIntVec(0x10);
    pc::SetIntVec(0x10, pc::TheMachine().Ints().RegisterNative([this, bios](pc::Regs& r) {
      // AH 09h and 0Eh write a character, which is in AL; 06h scrolls a window up.
      if (r.Ah() == 0x09 || r.Ah() == 0x0E) glyphCalls.push_back(r.Al());
      if (r.Ah() == 0x06) ++scrollCalls;
      pc::TheMachine().Ints().Call(bios, r);
    }));
  }
  static pc::Video& Screen() { return pc::TheMachine().Vid(); }
  // The text of a screen row (1-based) from column x1 to x2.
  static std::string Row(int y, int x1 = 1, int x2 = 80) {
    std::string s;
    // CharAt counts from 0, while Row takes the 1-based coordinates that Window uses.
    for (int x = x1; x <= x2; ++x) s += static_cast<char>(Screen().CharAt(y - 1, x - 1));
    return s;
  }
  // Puts a letter on each screen row straight into video memory.
  static void FillRows(char first, char step) {
    // Row n, counted from 0, gets first + n * step: with 'a' and 1 the third screen row is all c,
    // and with step 0 the rows are alike. Poking memory directly leaves the cursor and the call
    // counters alone.
    for (uint16_t cell = 0; cell < 80 * 25; ++cell) {
      pc::Poke(0xB800, static_cast<uint16_t>(cell * 2),
               static_cast<uint8_t>(first + cell / 80 * step));
      pc::Poke(0xB800, static_cast<uint16_t>(cell * 2 + 1), 0x07);
    }
  }
  std::vector<uint8_t> glyphCalls;
  int scrollCalls = 0;
};

TEST_P(CrtTest, WritingWrapsAtTheWindowsRightEdge) {
  // Columns 10 to 19 take ten letters, so K and L go to the next row. WhereX and WhereY are
  // 1-based in the window, 3 and 2, but the screen's cursor is 0-based: 10 + 3 - 2 = 11 and 5 + 2
  // - 2 = 5.
  crt::Window(10, 5, 19, 8);
  crt::Crt().textAttr = 0x1E;
  crt::Write("ABCDEFGHIJKL");
  EXPECT_EQ(Row(5, 10, 19), "ABCDEFGHIJ");
  EXPECT_EQ(Row(6, 10, 12), "KL ");
  EXPECT_EQ(Row(5, 20, 20), " ") << "nothing past the edge";
  EXPECT_EQ(Screen().AttrAt(5, 10), 0x1E);
  EXPECT_EQ(crt::WhereX(), 3);
  EXPECT_EQ(crt::WhereY(), 2);
  EXPECT_EQ(Screen().Cursor().column, 11);
  EXPECT_EQ(Screen().Cursor().row, 5);
  // Each path writes its own way: straight into memory, or every glyph by int 10h.
  EXPECT_EQ(glyphCalls.size(), GetParam() ? 0u : 12u);
}

TEST_P(CrtTest, LeavingTheBottomRowScrollsOnlyTheWindow) {
  FillRows('a', 1);
  crt::Window(11, 3, 20, 5);
  crt::Crt().textAttr = 0x4F;
  crt::GotoXY(1, 3);
  crt::Write("0123456789X");  // the 11th glyph wraps off the bottom row
  // Row 3 held c; one scroll inside the window brings up the d of row 4.
  EXPECT_EQ(Row(3, 11, 20), std::string(10, 'd'));
  EXPECT_EQ(Row(4, 11, 20), "0123456789");
  EXPECT_EQ(Row(5, 11, 20), "X         ");
  EXPECT_EQ(Screen().AttrAt(4, 12), 0x4F) << "the new row is in the current attribute";
  EXPECT_EQ(Row(3, 1, 10), std::string(10, 'c')) << "left of the window";
  EXPECT_EQ(Row(3, 21, 80), std::string(60, 'c')) << "right of the window";
  EXPECT_EQ(Row(6), std::string(80, 'f')) << "below the window";
  EXPECT_EQ(crt::WhereY(), 3);
  crt::WriteChar('\n');
  EXPECT_EQ(Row(3, 11, 20), "0123456789");
  EXPECT_EQ(Row(4, 11, 20), "X         ");
  // One scroll for the wrapped X and one for the line feed; the direct path makes no int 10h
  // scroll call.
  EXPECT_EQ(scrollCalls, GetParam() ? 0 : 2);
}

TEST_P(CrtTest, ControlCharactersMoveTheCursorInTheWindow) {
  crt::Window(5, 2, 14, 6);
  crt::Write("abc");
  crt::WriteChar('\b');
  EXPECT_EQ(crt::WhereX(), 3);
  // From column 3 two of these reach column 1, and the other two have no effect.
  crt::Write("\b\b\b\b");
  EXPECT_EQ(crt::WhereX(), 1) << "not past the left edge";
  crt::Write("xy\r");
  EXPECT_EQ(crt::WhereX(), 1);
  crt::Write("\n");
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 2);
  // A backspace moves without erasing: x and y replace a and b, and c is still there.
  EXPECT_EQ(Row(2, 5, 7), "xyc");
  // Emptied so that the bell alone is compared. It is expected on both paths, so direct video also
  // hands 07h to the BIOS.
  glyphCalls.clear();
  crt::WriteChar('\a');
  EXPECT_EQ(glyphCalls, std::vector<uint8_t>{0x07}) << "the bell is the BIOS's";
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(Row(3, 5, 5), " ");
}

TEST_P(CrtTest, GotoXYOutsideTheWindowLeavesTheCursor) {
  crt::Window(21, 6, 40, 10);
  crt::GotoXY(4, 2);
  EXPECT_EQ(Screen().Cursor().column, 23);
  EXPECT_EQ(Screen().Cursor().row, 6);
  // The window is 20 by 5, so 21 and 6 are each one too far and 0 is below the first cell. One bad
  // coordinate rejects the pair: {0, 1} must not move the row to 1 either.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {21, 1}, {1, 6}}) {
    crt::GotoXY(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
    EXPECT_EQ(crt::WhereX(), 4) << x << "," << y;
    EXPECT_EQ(crt::WhereY(), 2) << x << "," << y;
  }
  // The far corner is still inside: 21 + 20 - 2 = 39 and 6 + 5 - 2 = 9, counted from 0.
  crt::GotoXY(20, 5);
  EXPECT_EQ(Screen().Cursor().column, 39);
  EXPECT_EQ(Screen().Cursor().row, 9);
}

TEST_P(CrtTest, ClearingKeepsToTheWindowAndUsesTheAttribute) {
  FillRows('#', 0);
  crt::Window(31, 11, 50, 13);
  crt::Crt().textAttr = 0x2A;
  crt::GotoXY(15, 2);
  // From column 15 of 20 the cell under the cursor goes too, so 14 cells stay and 6 are blanked.
  crt::ClrEol();
  EXPECT_EQ(Row(12, 31, 50), std::string(14, '#') + std::string(6, ' '));
  EXPECT_EQ(Screen().AttrAt(11, 49), 0x2A);
  EXPECT_EQ(Row(12, 51, 51), "#");
  EXPECT_EQ(crt::WhereX(), 15) << "the cursor stays";

  crt::Crt().textAttr = 0x70;
  crt::ClrScr();
  for (int y = 11; y <= 13; ++y) EXPECT_EQ(Row(y, 31, 50), std::string(20, ' '));
  EXPECT_EQ(Screen().AttrAt(12, 30), 0x70);
  EXPECT_EQ(Row(10, 31, 50), std::string(20, '#'));
  EXPECT_EQ(Row(11, 30, 30), "#");
  EXPECT_EQ(crt::WhereX(), 1);
  EXPECT_EQ(crt::WhereY(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, CrtTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Direct" : "Bios"; });

class CrtUnitTest : public RtlTest {
 protected:
  void SetUp() override {
    RtlTest::SetUp();
    crt::StartCrt();
  }
};

TEST_F(CrtUnitTest, WindowThatDoesNotFitIsIgnored) {
  crt::Window(2, 2, 10, 10);
  // The Crt edges are 0-based, so the window accepted first, 2 to 10, reads back as 1 and 9.
  // Refused in turn are column 0, left beyond right, column 81 of 80, row 26 of 25 and top below
  // bottom.
  for (auto w : std::vector<std::array<int, 4>>{
           {0, 1, 5, 5}, {5, 5, 4, 6}, {1, 1, 81, 5}, {1, 1, 5, 26}, {5, 6, 6, 5}}) {
    crt::Window(static_cast<uint8_t>(w[0]), static_cast<uint8_t>(w[1]), static_cast<uint8_t>(w[2]),
                static_cast<uint8_t>(w[3]));
    EXPECT_EQ(crt::Crt().windMinX, 1);
    EXPECT_EQ(crt::Crt().windMaxY, 9);
  }
}

TEST_F(CrtUnitTest, ColoursChangeTheirOwnBitsOfTheAttribute) {
  struct Case {
    uint8_t before;
    bool foreground;
    uint8_t color;
    uint8_t after;
  };
  // Bits 0-3 are the foreground, 4-6 the background and 7 the blink. Foreground 4 on 9Fh keeps
  // only the 10h of the background, giving 14h; background 12 on 1Eh is cut to 12 & 7 = 4, giving
  // 4Eh.
  const std::vector<Case> cases = {
      {0x17, true, 14, 0x1E},        // background kept
      {0x9F, true, 4, 0x14},         // blink goes with the foreground
      {0x07, true, 14 + 128, 0x8E},  // blink asked for
      {0x8E, false, 3, 0xBE},        // blink and foreground kept
      {0x1E, false, 12, 0x4E},       // only colours 0-7 for the background
      {0x00, true, 0x7F, 0x0F},      // stray bits ignored
  };
  for (const Case& c : cases) {
    crt::Crt().textAttr = c.before;
    if (c.foreground) {
      crt::TextColor(c.color);
    } else {
      crt::TextBackground(c.color);
    }
    EXPECT_EQ(crt::Crt().textAttr, c.after)
        << int(c.before) << (c.foreground ? " fg " : " bg ") << int(c.color);
  }
}

TEST_F(CrtUnitTest, TextModeWithTheSmallFontGivesMoreRows) {
  struct Case {
    pc::VideoAdapter adapter;
    uint8_t rows;
  };
  // Rows of 8 scan lines: 400 / 8 = 50 on VGA, and 350 / 8 = 43 on EGA with the remainder dropped.
  for (const Case& c : {Case{pc::VideoAdapter::Vga, 50}, Case{pc::VideoAdapter::Ega, 43}}) {
    auto config = pc::MachineConfig::ForTests();
    config.video = c.adapter;
    Boot(config);
    rtl::StartSystem();
    crt::StartCrt();
    crt::Window(1, 1, 10, 10);
    crt::TextMode(crt::CO80 + crt::Font8x8);
    EXPECT_EQ(crt::ScreenRows(), c.rows);
    EXPECT_EQ(crt::Crt().lastMode, crt::CO80 + crt::Font8x8);
    EXPECT_EQ(crt::Crt().windMaxY, c.rows - 1) << "the window is the screen";
    EXPECT_EQ(crt::Crt().windMaxX, 79);
    // Without the font flag the mode has to go back to 25 rows, so the small font must not linger.
    crt::TextMode(crt::CO80);
    EXPECT_EQ(crt::ScreenRows(), 25);
    EXPECT_EQ(crt::Crt().lastMode, crt::CO80);
  }
}

TEST_F(CrtUnitTest, StartFindsAMonochromeAdapter) {
  auto config = pc::MachineConfig::ForTests();
  config.video = pc::VideoAdapter::Mono;
  Boot(config);
  rtl::StartSystem();
  crt::StartCrt();
  EXPECT_EQ(crt::Crt().lastMode, crt::Mono);
  crt::Crt().textAttr = 0x0F;
  crt::Write("M");
  EXPECT_EQ(pc::Peek(0xB000, 0), 'M') << "mode 7 lives at B000h";
  EXPECT_EQ(pc::Peek(0xB000, 1), 0x0F);
}

TEST_F(CrtUnitTest, ExtendedKeyIsZeroThenItsScanCode) {
  pc::Keyboard& kbd = pc::TheMachine().Kbd();
  kbd.Push('a', 0x1E);
  // Character 0 marks an extended key, which takes two reads: the zero, then the scan code 48h
  // kept for the next call.
  kbd.Push(0, 0x48);  // Up
  EXPECT_TRUE(crt::KeyPressed());
  EXPECT_EQ(crt::ReadKey(), 'a');
  EXPECT_EQ(crt::ReadKey(), 0);
  EXPECT_TRUE(crt::KeyPressed()) << "the scan code is still to come";
  EXPECT_EQ(crt::ReadKey(), 0x48);
  EXPECT_FALSE(crt::KeyPressed());
}

TEST_F(CrtUnitTest, SoundProgramsTheTimerAndTheGate) {
  pc::Speaker& speaker = pc::TheMachine().Spk();
  // Drops earlier events, so the count at the end is that of the five steps alone.
  speaker.ClearEvents();
  struct Step {
    std::function<void()> call;
    uint32_t hz;
  };
  // The timer divides 1193182 Hz by a whole 16-bit number: 440 gives the divisor 2711, and back
  // again 440. For 10 Hz the divisor would be 119318, so it is held at 65535, which sounds at 18
  // Hz. Zero has no divisor and is expected to be silence.
  const std::vector<Step> steps = {
      {[] { crt::Sound(440); }, 1193182 / (1193182 / 440)},
      {[] { crt::NoSound(); }, 0},
      {[] { crt::Sound(1000); }, 1193182 / (1193182 / 1000)},
      {[] { crt::Sound(10); }, 1193182 / 0xFFFF},  // below what the timer can divide to
      {[] { crt::Sound(0); }, 0},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].call();
    EXPECT_EQ(speaker.FrequencyHz(), steps[i].hz) << "step " << i;
    pc::TheMachine().Clk().Advance(10'000);
  }
  EXPECT_EQ(speaker.Events().size(), steps.size());
}

TEST_F(CrtUnitTest, DelayIdlesForExactlyItsMachineTime) {
  // The virtual clock moves only in the idle call, so ending at all shows the
  // wait idled; ending on time shows a short delay is not stretched to the
  // idle call's pulse.
  pc::Clock& clock = pc::TheMachine().Clk();
  for (uint16_t ms : {0, 1, 5, 150, 1000}) {
    const int64_t before = clock.NowUs();
    crt::Delay(ms);
    const int64_t took = clock.NowUs() - before;
    // The clock is in microseconds: a delay of 5 ms has to take from 5000 to 5099.
    EXPECT_GE(took, ms * 1000) << ms;
    EXPECT_LT(took, ms * 1000 + 100) << ms;
  }
}

}  // namespace
