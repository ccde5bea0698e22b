#include "console/ansi.h"

#include <string>
#include <vector>

#include "console/screen.h"
#include "pc/clock.h"
#include "pc/speaker.h"

namespace {

namespace crt = rtl::crt;
using screen::AttrAt;
using screen::CharAt;
using screen::Text;

class AnsiTest : public ConsoleTest {};

struct Position {
  int column, row;
  friend bool operator==(const Position&, const Position&) = default;
};
std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << "(" << p.column << "," << p.row << ")";
}
Position Cursor() {
  return {crt::WhereX(), crt::WhereY()};
}

TEST_F(AnsiTest, CursorMoves) {
  struct Case {
    Position from;
    std::string input;
    Position to;
  };
  const Case cases[] = {
      {{10, 1}, "\x1b[A", {10, 1}},
      {{10, 5}, "\x1b[A", {10, 4}},
      {{10, 5}, "\x1b[0A", {10, 4}},
      {{3, 10}, "\x1b[99A", {3, 1}},
      {{10, 5}, "\x1b[65535A", {10, 6}},  // the low 16 bits: up by -1
      {{10, 20}, "\x1b[5B", {10, 25}},
      {{10, 22}, "\x1b[5B", {10, 22}},  // past the bottom: no move at all
      {{10, 22}, "\x1b[0B", {10, 23}},
      {{50, 3}, "\x1b[30C", {80, 3}},
      {{50, 3}, "\x1b[31C", {50, 3}},
      {{50, 3}, "\x1b[C", {51, 3}},
      {{50, 3}, "\x1b[99D", {1, 3}},
      {{50, 3}, "\x1b[0D", {49, 3}},
      {{50, 3}, "\x1b[H", {1, 1}},
      {{50, 3}, "\x1b[;H", {1, 1}},
      {{50, 3}, "\x1b[5H", {1, 5}},
      {{50, 3}, "\x1b[;7H", {7, 1}},
      {{50, 3}, "\x1b[12;40f", {40, 12}},
      {{50, 3}, "\x1b[0;0H", {1, 1}},
      {{50, 3}, "\x1b[000012H", {1, 1}},  // only 00001 is kept
      {{50, 3}, "\x1b[25;80H", {80, 25}},
      {{50, 3}, "\x1b[26;1H", {50, 3}},
      {{50, 3}, "\x1b[1;81H", {50, 3}},
      {{50, 3}, "\x1b[300;300H", {50, 3}},
      {{50, 3}, "\x1b[=12;?4H", {4, 12}},
      {{4, 6}, "\x1b[s\x1b[10;10H\x1b[u", {4, 6}},
      {{4, 6}, "\x1b[u", {1, 1}},  // nothing saved yet
      {{5, 5}, "\x1b[?7h\x1b[4l", {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(1));
    console::StartAnsi();
    At(c.from.column, c.from.row);
    Feed(c.input);
    EXPECT_EQ(Cursor(), c.to);
    EXPECT_EQ(CharAt(c.from.column, c.from.row), ' ');  // nothing shown
  }
}

TEST_F(AnsiTest, CursorMovesCountInsideTheWindow) {
  crt::Window(1, 3, 80, 25);  // rows 3 to 25: the status bar is shown
  struct Case {
    Position from;
    std::string input;
    Position to;
  };
  const Case cases[] = {
      {{9, 9}, "\x1b[H", {1, 1}},     {{9, 9}, "\x1b[23;80H", {80, 23}},
      {{9, 9}, "\x1b[24;1H", {9, 9}}, {{9, 20}, "\x1b[4B", {9, 20}},
      {{9, 2}, "\x1b[5A", {9, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(1));
    At(c.from.column, c.from.row);
    Feed(c.input);
    EXPECT_EQ(Cursor(), c.to);
  }
  Feed("\x1b[H*");
  EXPECT_EQ(CharAt(1, 3), '*');
}

TEST_F(AnsiTest, GraphicRenditions) {
  struct Case {
    uint8_t from;
    std::string input;
    uint8_t attr;
  };
  const Case cases[] = {
      {0x07, "\x1b[1;33;44m", 0x1E},
      {0x07, "\x1b[7m", 0x70},
      {0x07, "\x1b[7m\x1b[31m", 0x40},
      {0x07, "\x1b[1;7m", 0xF8},  // intensity lands in the blink bit
      {0x1E, "\x1b[0;1;5;7m", 0xF8},
      {0x07, "\x1b[m", 0x0F},  // a missing parameter reads as 1: bold
      {0x07, "\x1b[;m", 0x0F},
      {0x07, "\x1b[4m", 0x0F},
      {0x07, "\x1b[5m", 0x87},
      {0x07, "\x1b[6m", 0x87},
      {0x1E, "\x1b[8m", 0x00},
      {0x1E, "\x1b[0m", 0x07},
      {0x07, "\x1b[7m\x1b[27m", 0x07},
      {0x07, "\x1b[1m\x1b[32m", 0x0A},          // bold outlives the sequence
      {0x07, "\x1b[5m\x1b[27m\x1b[34m", 0x81},  // so does blink
      {0x07, "\x1b[1m\x1b[27m\x1b[0m\x1b[36m", 0x03},
      {0x07, "\x1b[41;37m", 0x47},
      {0x4E, "\x1b[30m", 0x40},
      {0x4E, "\x1b[47m", 0x7E},
      {0x07, "\x1b[31;32;33;34;35m", 0x05},
      {0x2A, "\x1b[2;3;9;38;48m", 0x2A},  // no change
      {0x2A, "\x1b[65567m", 0x24},        // 31 in the low 16 bits
      {0x2A, "\x1b[99999m", 0x2A},        // -31073
      {0x2E, "\x1b[7;44m", 0xE1},         // the background under the reversal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    console::StartAnsi();
    crt::Crt().textAttr = c.from;
    Feed(c.input);
    EXPECT_EQ(crt::Crt().textAttr, c.attr);
    EXPECT_EQ(Cursor(), (Position{1, 1}));
  }
}

TEST_F(AnsiTest, ResetKeepsTheRenditionFlags) {
  Feed("\x1b[7m");
  console::AnsiReset();
  Feed("\x1b[31m");
  EXPECT_EQ(crt::Crt().textAttr, 0x40);
  Feed("\x1b[1");
  console::AnsiReset();
  Feed("m");
  EXPECT_EQ(CharAt(1, 1), 'm');
  console::StartAnsi();  // the start-up routine clears them
  Feed("\x1b[32m");
  EXPECT_EQ(crt::Crt().textAttr, 0x42);
}

struct Span {
  int row, first, last;  // columns, inclusive
};

// Fills the screen with "x" on 07h, clears in 1Eh and checks that exactly the
// spans became blanks in 1Eh.
void ExpectCleared(const std::vector<Span>& spans, int rows) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      bool cleared = false;
      for (const Span& s : spans) cleared |= s.row == row && column >= s.first && column <= s.last;
      const uint8_t c = CharAt(column, row), a = AttrAt(column, row);
      if (cleared ? (c != ' ' || a != 0x1E) : (c != 'x' || a != 0x07)) {
        ADD_FAILURE() << "cell (" << column << "," << row << ") is '" << c << "' on " << int(a)
                      << (cleared ? ", expected cleared" : ", expected untouched");
        return;
      }
    }
  }
}

std::vector<Span> Rows(int first, int last) {
  std::vector<Span> spans;
  for (int row = first; row <= last; ++row) spans.push_back({row, 1, 80});
  return spans;
}

std::vector<Span> Plus(std::vector<Span> a, const std::vector<Span>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(AnsiTest, Clearing) {
  struct Case {
    std::string input;
    std::vector<Span> cleared;
    Position cursor;
  };
  const Case cases[] = {
      {"\x1b[2J", Rows(1, 25), {1, 1}},
      {"\x1b[J", Rows(1, 25), {1, 1}},
      {"\f", Rows(1, 25), {1, 1}},
      {"\x1b[0J", Plus({{12, 40, 80}}, Rows(13, 25)), {40, 12}},
      {"\x1b[1J", Plus(Rows(1, 11), {{12, 1, 40}}), {40, 12}},
      {"\x1b[3J", {}, {40, 12}},
      {"\x1b[K", {{12, 1, 80}}, {40, 12}},
      {"\x1b[2K", {{12, 1, 80}}, {40, 12}},
      {"\x1b[0K", {{12, 40, 80}}, {40, 12}},
      {"\x1b[1K", {{12, 1, 40}}, {40, 12}},
      {"\x1b[5K", {}, {40, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    screen::Fill('x', 0x07);
    crt::Crt().textAttr = 0x1E;
    At(40, 12);
    Feed(c.input);
    ExpectCleared(c.cleared, 25);
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_EQ(crt::Crt().textAttr, 0x1E);
  }
}

TEST_F(AnsiTest, ClearingBelowTheStatusBar) {
  // The window is rows 3 to 25: 23 rows, so row 25 of the fixed screen is
  // never reached and the last row of the window is cleared again instead.
  crt::Window(1, 3, 80, 25);
  struct Case {
    Position from;
    std::string input;
    std::vector<Span> cleared;  // screen rows
  };
  const Case cases[] = {
      {{1, 20}, "\x1b[0J", Rows(22, 25)},
      {{30, 23}, "\x1b[0J", Rows(25, 25)},  // left of the cursor too
      {{10, 5}, "\x1b[1J", Plus(Rows(3, 6), {{7, 1, 10}})},
      {{10, 5}, "\x1b[2J", Rows(3, 25)},
      {{10, 5}, "\x1b[1K", {{7, 1, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    screen::Fill('x', 0x07);
    crt::Crt().textAttr = 0x1E;
    At(c.from.column, c.from.row);
    Feed(c.input);
    ExpectCleared(c.cleared, 25);
  }
}

TEST_F(AnsiTest, ClearingInTheTallModeStopsAtRow25) {
  crt::TextMode(crt::CO80 + crt::Font8x8);
  const int rows = crt::ScreenRows();
  ASSERT_EQ(rows, 50);
  struct Case {
    std::string input;
    std::vector<Span> cleared;
  };
  const Case cases[] = {
      {"\x1b[0J", Plus({{12, 40, 80}}, Rows(13, 25))},
      {"\x1b[2J", Rows(1, 50)},
      {"\f", Rows(1, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    screen::Fill('x', 0x07);
    crt::Crt().textAttr = 0x1E;
    At(40, 12);
    Feed(c.input);
    ExpectCleared(c.cleared, rows);
  }
  // From below row 25 the region ends above the cursor: its own row from the
  // cursor, and row 25 whole.
  screen::Fill('x', 0x07);
  At(40, 30);
  Feed("\x1b[0J");
  ExpectCleared({{30, 40, 80}, {25, 1, 80}}, rows);
  EXPECT_EQ(Cursor(), (Position{40, 30}));
}

TEST_F(AnsiTest, LineFeedScrollsInABlankRowOnBlack) {
  At(1, 25);
  crt::Crt().textAttr = 0x9E;  // blinking yellow on blue
  Feed("bottom\n");
  EXPECT_EQ(Text(1, 24, 6), "bottom");
  EXPECT_EQ(AttrAt(1, 24), 0x9E);
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(CharAt(column, 25), ' ');
    ASSERT_EQ(AttrAt(column, 25), 0x0E) << column;
  }
  EXPECT_EQ(crt::Crt().textAttr, 0x9E);
  EXPECT_EQ(Cursor(), (Position{7, 25}));
  Feed("\rnext\n");
  EXPECT_EQ(Text(1, 24, 4), "next");
  EXPECT_EQ(AttrAt(1, 24), 0x9E);
}

TEST_F(AnsiTest, PlainBytesAreGlyphsExceptTheConsoleControls) {
  const std::string bytes("a\x00\x01\x09\x80\xB0\xFF\x1b[1Cz\rA\bB", 16);
  Feed(bytes);
  EXPECT_EQ(Text(1, 1, 9), std::string("B\x00\x01\x09\x80\xB0\xFF z", 9));
  EXPECT_EQ(Cursor(), (Position{2, 1}));
}

TEST_F(AnsiTest, RejectedSequencesAreShownAsText) {
  struct Case {
    std::string input;
    std::string shown;  // from column 1 of row 1
  };
  const Case cases[] = {
      {"\x1b[1;;2H", "[1;;2H"},
      {"\x1b[1;2;3;4;5;6m", "[1;2;3;4;56m"},  // the fifth ";" is past the ten kept
      {"\x1b[;;", "[;;"},
      {"\x1b[5n", "[5n"},
      {"\x1b[12;34;56z", "[12;34;56z"},
      {"\x1b[123;456;7z!", "[123;456;7!"},  // at most ten bytes are replayed
      {"\x1b[=5z", "[=5z"},
      {"\x1b"
       "A",
       "A"},
      {"\x1b\x1b[1m", "\x1b[1m"},
      {"\x1b\f", "\f"},  // raw replay shows FF as its glyph
      {"\x1b[1\x1b[2m", "[1\x1b[2m"},
      {"\x1b[\r", "["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(1));
    crt::ClrScr();
    console::StartAnsi();
    Feed(c.input);
    EXPECT_EQ(Text(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + ' ');
    EXPECT_EQ(crt::Crt().textAttr, 0x07);
  }
}

TEST_F(AnsiTest, ReplayAfterAFinalByteActsOnFormFeedAndBell) {
  pc::Speaker& speaker = pc::TheMachine().Spk();
  Feed("abc\x1b[2\f");  // "[2" shown, then the window cleared
  EXPECT_EQ(Text(1, 1, 6), "      ");
  EXPECT_EQ(Cursor(), (Position{1, 1}));

  speaker.ClearEvents();
  Feed("\x1b[3\a!");
  EXPECT_EQ(Text(1, 1, 4), "[3! ");
  EXPECT_FALSE(speaker.Events().empty());  // the emulator's Beep

  speaker.ClearEvents();
  Feed("\x1b\a");  // raw replay: the console's own bell, not the speaker
  EXPECT_TRUE(speaker.Events().empty());
  EXPECT_EQ(Cursor(), (Position{4, 1}));
}

TEST_F(AnsiTest, BeepPlaysTwoTonesThenSilence) {
  pc::Machine& m = pc::TheMachine();
  m.Spk().ClearEvents();
  const int64_t start = m.Clk().NowUs();
  Feed("\a");
  const std::vector<pc::SpeakerEvent>& events = m.Spk().Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NEAR(events[0].frequencyHz, 400, 1);  // the timer's divisor rounds the tone
  EXPECT_NEAR(events[1].frequencyHz, 300, 1);
  EXPECT_EQ(events[2].frequencyHz, 0u);
  EXPECT_GE(events[1].atUs - events[0].atUs, 150000);
  EXPECT_GE(events[2].atUs - events[1].atUs, 100000);
  EXPECT_GE(m.Clk().NowUs() - start, 250000);  // the call returns when the sound has ended
  EXPECT_EQ(Cursor(), (Position{1, 1}));
}

// A clean emulator on a blank screen in 07h.
void Restart() {
  console::StartAnsi();
  crt::StartCrt();
  crt::Crt().textAttr = 0x07;
  crt::ClrScr();
}

const std::string kStreams[] = {
    "\x1b[1;33;44mHi\x1b[5;10HThere\x1b[K\x1b[0m",
    "ab\x1b[1;;2Hcd\x1b[1;2;3;4;5;6m\x1b[s\x1b[3B\x1b[u!",
    "\x1b[7m\x1b[31mrev\x1b[27m\x1b[2J\x1b[12;40f\x1b[1J\x1b[0Jz\n\n",
    "\x1b\x1b[1m\x1b[000012H\x1b[?7h\x1b[5n\x1b"
    "A\x1b[=5z",
    "\x1b[44m\x1b[25;70Hscrolls off the bottom\n\x1b[1K\x1b[24;5H\x1b[0J",
};

// The same stream gives the same screen however it is cut into writes.
TEST_F(AnsiTest, SplitStreamsActAsOne) {
  for (const std::string& stream : kStreams) {
    SCOPED_TRACE(stream);
    Restart();
    Feed(stream);
    const screen::Snapshot whole = screen::Take();
    for (size_t cut = 1; cut < stream.size(); ++cut) {
      Restart();
      Feed(stream.substr(0, cut));
      Feed(stream.substr(cut));
      ASSERT_EQ(screen::Take(), whole) << "cut at " << cut;
    }
    Restart();
    for (char b : stream) console::AnsiWriteChar(static_cast<uint8_t>(b));
    ASSERT_EQ(screen::Take(), whole) << "byte by byte";
  }
}

// With every write through the BIOS (the door's -D switch) the screen is the same.
TEST_F(AnsiTest, BiosVideoDrawsTheSame) {
  for (const std::string& stream : kStreams) {
    SCOPED_TRACE(stream);
    Restart();
    Feed(stream);
    const screen::Snapshot direct = screen::Take();
    Restart();
    crt::Crt().directVideo = false;
    Feed(stream);
    EXPECT_EQ(screen::Take(), direct);
  }
}

TEST_F(AnsiTest, EmptyTextDoesNothing) {
  Feed("\x1b[");
  console::AnsiWrite(rtl::PString());
  Feed("2C*");
  EXPECT_EQ(Text(1, 1, 4), "  * ");
}

}  // namespace
