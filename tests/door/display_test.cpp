// The board's text screens: the name the display picks, the bytes the caller
// gets for each kind of line end, the More prompt of a paged display, and the
// retried open while another node holds the file.
#include "door/display.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "console/ansi.h"
#include "door/options.h"
#include "door/output.h"
#include "door/scripted_line.h"
#include "pc/video.h"
#include "support/peer.h"

namespace {

using door::DoorInfo;
using rtl::PString;

const std::string kEsc = "\x1b";
// ESC[s saves the cursor position before the prompt is written, and the ESC[u of kBack returns to
// it, so the next line of the file overwrites the prompt.
const std::string kMore = kEsc + "[sMore [Y/n] >";
const std::string kBack = kEsc + "[u";

// DisplayName gets Present as a plain function, which cannot carry data of its own, so the files
// that exist in a case are kept here.
std::set<std::string> present;
bool Present(const PString& name) {
  return present.count(name.Str()) != 0;
}

// An .ANS file is no fallback for a caller without ANSI: alone it gives nothing. Other extensions
// are not tried, and the two known ones are not joined, so NEWS.ANS.ASC is not found either.
TEST(DisplayName, NameAsGivenWinsThenAnsiOnlyForAnAnsiCallerThenPlain) {
  const struct {
    std::set<std::string> files;
    bool ansi;
    const char* shown;  // nullptr: nothing
  } cases[] = {
      {{"NEWS.ANS", "NEWS.ASC"}, true, "NEWS.ANS"},
      {{"NEWS.ANS", "NEWS.ASC"}, false, "NEWS.ASC"},
      {{"NEWS", "NEWS.ANS", "NEWS.ASC"}, true, "NEWS"},
      {{"NEWS", "NEWS.ANS", "NEWS.ASC"}, false, "NEWS"},
      {{"NEWS.ANS"}, false, nullptr},
      {{"NEWS.ASC"}, true, "NEWS.ASC"},
      {{"NEWS.TXT", "NEWS.ANS.ASC"}, true, nullptr},
      {{}, true, nullptr},
  };
  for (const auto& c : cases) {
    present = c.files;
    const std::optional<PString> shown = door::DisplayName("NEWS", c.ansi, Present);
    const std::string what = std::to_string(c.files.size()) + " files, ansi " +
                             std::to_string(c.ansi) + ", shown " + (c.shown ? c.shown : "none");
    ASSERT_EQ(shown.has_value(), c.shown != nullptr) << what;
    if (shown) {
      EXPECT_EQ(*shown, c.shown) << what;
    }
  }
}

// The limit is reached or passed, so 25 of 25 is due as well as 24. A screen length of 1 makes the
// limit 0, which even a count of 0 meets. Length 0 turns paging off, and length 300 would need 299
// lines, more than the 8-bit count can hold.
TEST(MorePromptDue, AfterScreenLinesLessOneCountedLinesOnlyWhenPaged) {
  const struct {
    uint8_t counted;
    uint16_t screenLines;
    bool paged, due;
  } cases[] = {
      {23, 25, true, false},  {24, 25, true, true},    {25, 25, true, true},
      {24, 25, false, false}, {1, 1, true, true},      {0, 1, true, true},
      {255, 0, true, false},  {255, 300, true, false}, {1, 2, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(door::MorePromptDue(c.counted, c.screenLines, c.paged), c.due)
        << int(c.counted) << " of " << c.screenLines << (c.paged ? " paged" : "");
  }
}

// A remote caller on a scripted line; the files lie in the board directory.
class DisplayTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    Start();
  }
  // Kept apart from SetUp so that a test with a table can call it for each case: the checks
  // compare all that was sent, so every case needs a line with nothing on it yet. Options a case
  // changes must be set after this call, which turns ANSI and the carrier check on again.
  void Start() {
    AttachScriptedLine();
    door::Options().Ansi = true;
    door::Options().CarrierCheck = true;
    echoes = 0;
    // The replacement counts the texts but still draws them, so a test can look at the local
    // screen too. It captures nothing, which is why echoes is static.
    door::Pipeline().echoTarget = [](const PString& text) {
      ++echoes;
      console::AnsiWrite(text);
    };
  }
  void Show(const std::string& file, bool paged = false) {
    door::DisplayFile(PString(Dos(file)), paged);
  }
  static void ScreenLines(uint16_t n) { door::Host().doorInfo.Set(DoorInfo::ScreenLines, n); }

  static inline int echoes = 0;
};

TEST_F(DisplayTest, ChoosesAmongTheBoardsFilesByTheCallersAnsi) {
  const struct {
    std::vector<std::string> files;
    bool ansi;
    std::string shown;
  } cases[] = {
      {{"NEWS.ANS", "NEWS.ASC"}, true, "NEWS.ANS"},
      {{"NEWS.ANS", "NEWS.ASC"}, false, "NEWS.ASC"},
      {{"NEWS", "NEWS.ANS", "NEWS.ASC"}, false, "NEWS"},
      {{"news.ans"}, true, "news.ans"},  // DOS names have no case
      {{"NEWS.ANS"}, false, ""},
  };
  for (const auto& c : cases) {
    // A file left from the case before could win the choice, so the board directory is emptied
    // first.
    std::filesystem::remove_all(HostPath(""));
    std::filesystem::create_directories(HostPath(""));
    // Each file holds its own name, so the bytes sent tell which one was picked.
    for (const std::string& f : c.files) MakeFile(f, f);
    Start();
    door::Options().Ansi = c.ansi;
    Show("NEWS");
    EXPECT_EQ(Line().sent, c.shown.empty() ? "" : c.shown + "\r\n")
        << c.files.size() << " files, ansi " << c.ansi;
  }
}

// Every name is cut at 79 characters, so an extension added to a long name
// is cut short too.
TEST_F(DisplayTest, LongNamesAreCutAtSeventyNine) {
  const std::string dir = Dos("");  // D:\BOARD\ has 9 characters
  const std::string leaf(67, 'L');  // 76 with the directory: ".ANS" becomes ".AN"
  MakeFile(leaf + ".AN", "cut");
  // ANSI is on, so the cut name ending in ".AN" is tried and found: 76 characters and four more
  // make 80, one over the limit.
  door::DisplayFile(PString(dir + leaf), false);
  EXPECT_EQ(Line().sent, "cut\r\n");

  Start();
  const std::string longer(75, 'M');  // the name itself loses its last four
  // Nine characters of directory and 70 of the letters make 79, so the file that is found has the
  // 70-letter name.
  MakeFile(longer.substr(0, 70), "seventy");
  door::DisplayFile(PString(dir + longer), false);
  EXPECT_EQ(Line().sent, "seventy\r\n");
}

// CR closes a line, with or without an LF after it, and is sent as CR LF; a bare LF passes through
// like any character. Text left open at the end of the file or at Ctrl-Z gets a CR LF, but Ctrl-Z
// right after a line end adds none.
TEST_F(DisplayTest, LineEndsComeOutAsTheRulesSay) {
  const struct {
    const char* what;
    std::string file, sent;
  } cases[] = {
      {"CR LF lines", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"a last line without an end still ends in CR LF", "one\r\ntwo", "one\r\ntwo\r\n"},
      {"a bare LF goes as it is", "one\ntwo", "one\ntwo\r\n"},
      {"a lone CR ends a line", "one\rtwo", "one\r\ntwo\r\n"},
      {"empty lines", "a\r\n\r\n\r\nb\r\n", "a\r\n\r\n\r\nb\r\n"},
      {"a file that starts with an empty line", "\r\na", "\r\na\r\n"},
      {"Ctrl-Z ends the text", "one\r\ntw\x1Ao\r\nthree", "one\r\ntw\r\n"},
      {"Ctrl-Z at the start of a line", "one\r\n\x1Atwo", "one\r\n"},
      {"codes and macros stay plain characters", "|07@X1FUSERNAME@\r\n", "|07@X1FUSERNAME@\r\n"},
      {"ANSI sequences pass", "\x1b[1;31mred\r\n", "\x1b[1;31mred\r\n"},
      {"an empty file", "", ""},
  };
  for (const auto& c : cases) {
    MakeFile("T.ASC", c.file);
    Start();
    Show("T.ASC");
    EXPECT_EQ(Line().sent, c.sent) << c.what;
  }
}

TEST_F(DisplayTest, EachCharacterIsItsOwnSendText) {
  MakeFile("T", "ab\r\nc");
  Show("T");
  // CR LF goes out as one text, and so does the end added after the last line: three letters and
  // two line ends make five.
  EXPECT_EQ(echoes, 5);  // a, b, the line end, c, the line end
  EXPECT_EQ(pc::TheMachine().Vid().CharAt(0, 1), 'b');
  EXPECT_EQ(pc::TheMachine().Vid().CharAt(1, 0), 'c');
}

// Paging counts the lines a line end of the door's own closes: an empty line
// right after a counted one is sent as read and not counted.
TEST_F(DisplayTest, MorePromptAfterEveryScreenful) {
  const std::string lines3 = "1\r\n2\r\n3\r\n";
  std::string fifty;
  // Fifty lines would bring up two prompts on a 25-line screen, so a length of 0 taken as a usual
  // default would show.
  for (int i = 0; i < 50; ++i) fifty += "x\r\n";
  const struct {
    const char* what;
    uint16_t screenLines;
    std::string file;
    bool paged;
    std::string sent;
  } cases[] = {
      {"two lines a screen", 3, lines3, true, "1\r\n2\r\n" + kMore + kBack + "3\r\n"},
      {"every line", 1, lines3, true,
       "1\r\n" + kMore + kBack + "2\r\n" + kMore + kBack + "3\r\n" + kMore + kBack},
      {"an empty line after a counted one is not counted", 3, "1\r\n\r\n2\r\n3\r\n", true,
       "1\r\n\r\n2\r\n" + kMore + kBack + "3\r\n"},
      {"the second empty line is", 3, "1\r\n\r\n\r\n2\r\n", true,
       "1\r\n\r\n\r\n" + kMore + kBack + "2\r\n"},
      {"a bare LF is not", 3, "1\n2\n3\r\n4\r\n", true, "1\n2\n3\r\n4\r\n" + kMore + kBack},
      {"no paging with a screen length of 0", 0, fifty, true, fifty},
      {"no paging unless asked", 3, lines3, false, lines3},
  };
  for (const auto& c : cases) {
    MakeFile("T", c.file);
    Start();
    ScreenLines(c.screenLines);
    // The answers are queued before the display starts, more than the three that the longest case
    // needs.
    Line().Receive("yyyyyyyy");
    Show("T", c.paged);
    EXPECT_EQ(Line().sent, c.sent) << c.what;
  }
}

TEST_F(DisplayTest, MorePromptEveryTwentyFourLinesOfATwentyFiveLineScreen) {
  std::string file;
  for (int i = 0; i < 60; ++i) file += "line " + std::to_string(i) + "\r\n";
  MakeFile("T", file);
  ScreenLines(25);
  // Two prompts are expected for 60 lines; the third CR must remain unread, which proves that a
  // prompt takes one key and no more.
  Line().Receive("\r\r\r");
  Show("T", true);
  std::vector<size_t> promptsAfterLine;
  const std::string& sent = Line().sent;
  for (size_t at = sent.find(kMore); at != std::string::npos; at = sent.find(kMore, at + 1)) {
    // Neither the prompt nor the cursor return holds an LF, so the LFs before a prompt count the
    // file's lines sent so far.
    promptsAfterLine.push_back(std::count(sent.begin(), sent.begin() + at, '\n'));
  }
  EXPECT_EQ(promptsAfterLine, (std::vector<size_t>{24, 48}));
  EXPECT_EQ(Line().Pending(), "\r");
}

TEST_F(DisplayTest, AnswersAtTheMorePrompt) {
  const struct {
    std::string key;
    bool stops;
  } cases[] = {
      {"n", true}, {"N", true}, {"y", false}, {"Y", false}, {"\r", false}, {"x", false},
  };
  for (const auto& c : cases) {
    MakeFile("T", "1\r\n2\r\n3\r\n");
    Start();
    // A length of 2 puts the limit at one line, so the prompt comes right after the first.
    ScreenLines(2);
    Line().Receive(c.key + "typed ahead");
    Show("T", true);
    if (c.stops) {
      // Stopping ends the prompt's line with CR LF instead of returning the cursor, and the
      // typed-ahead text is thrown away so that it cannot answer whatever the door asks next.
      EXPECT_EQ(Line().sent, "1\r\n" + kMore + "\r\n") << c.key;
      EXPECT_EQ(Line().Pending(), "") << c.key;
      // front() and back() below are undefined on an empty list, so the test has to stop here if
      // nothing was flushed.
      ASSERT_FALSE(Line().flushes.empty()) << c.key;
      EXPECT_TRUE(Line().flushes.back().first) << c.key;
      EXPECT_TRUE(Line().flushes.front().second) << c.key << ": output is dropped first";
    } else {
      EXPECT_EQ(Line().sent.substr(0, 3 + kMore.size() + kBack.size() + 3),
                "1\r\n" + kMore + kBack + "2\r\n")
          << c.key;
    }
  }
}

TEST_F(DisplayTest, LostCarrierStopsTheDisplaySilently) {
  MakeFile("T", "abcdef\r\n");
  // The carrier drops once three bytes are sent, so "d" is never sent. With the check off, below,
  // the same drop is ignored and the whole line goes out.
  Line().carrierUntilSent = 3;
  Show("T");  // returns: the next output or key wait ends the program
  EXPECT_EQ(Line().sent, "abc");

  Start();
  door::Options().CarrierCheck = false;
  Line().carrierUntilSent = 3;
  Show("T");
  EXPECT_EQ(Line().sent, "abcdef\r\n");
}

TEST_F(DisplayTest, OpenIsTriedAHundredAndOneTimes) {
  MakeFile("T", "shown");
  // 100 refusals leave the 101st try to succeed, while 101 use up every try. With 150 the count
  // still stops at 101, and nothing is shown to the caller.
  for (const int refused : {0, 100, 101, 150}) {
    Start();
    // The watch adds to its counts, so they are cleared to hold this case alone.
    opens.clear();
    refusals[Dos("T")] = refused;
    Show("T");
    EXPECT_EQ(Line().sent, refused <= 100 ? "shown\r\n" : "") << refused << " refused";
    // With no refusal there is exactly one open, so finding the name does not itself open the
    // file.
    EXPECT_EQ(opens[Dos("T")], std::min(refused + 1, 101)) << refused << " refused";
    EXPECT_EQ(openModes[Dos("T")], 0x40) << "read access, deny none";
  }
}

TEST_F(DisplayTest, AnotherNodesHoldDecidesWhetherTheFileIsShown) {
  MakeFile("T", "shown");
  const struct {
    // A DOS open mode has the access in its low bits and the sharing in bits 4 to 6: 0x12 is read
    // and write (2) while denying all (1). The display asks for 0x40, reading and denying none,
    // which fails only against a holder that denies reads.
    uint8_t peerMode;
    bool shown;
    const char* what;
  } cases[] = {
      {0x42, true, "the other reads and writes, denying none"},
      {0x20, true, "the other reads, denying writes"},
      {0x30, false, "the other reads, denying reads"},
      {0x12, false, "the other holds it exclusively"},
  };
  for (const auto& c : cases) {
    Start();
    opens.clear();
    // The peer lives for one pass of the loop, so its hold does not reach into the next case.
    Peer node("open", c.peerMode, HostPath("T"));
    // The answer is awaited before the display starts; otherwise the display could open the file
    // before the other node holds it.
    ASSERT_EQ(node.Answer(), "ok") << c.what;
    Show("T");
    EXPECT_EQ(Line().sent, c.shown ? "shown\r\n" : "") << c.what;
    EXPECT_EQ(opens[Dos("T")], c.shown ? 1 : 101) << c.what;
  }
}

}  // namespace
