/*
 * Checks what a run of the wall leaves behind: the text and colours of the local screen, the bytes
 * of SCRAWLER.DAT, and whether a SCRAWLER.NEW remains. A test usually puts a wall file in place,
 * plays keys through RunWall and then looks at the machine, which stays up until the next run or
 * the end of the test. The wall holds 15 entries, oldest first, shown in rows 6 to 20; posting
 * drops the first and adds the new one at the end. Rows and columns count from 1 beneath the
 * status bar, except where ScreenRow or the video memory is read directly.
 */
#include <string>
#include <vector>

#include "door/core.h"
#include "door/options.h"
#include "door/statusbar.h"
#include "wallfixture.h"

namespace {

using Lines = std::vector<std::string>;

// Text attributes with only the foreground set: the background nibble is 0, black, and the
// intensity bit is off.
constexpr uint8_t kBlue = 0x01, kGreen = 0x02, kCyan = 0x03, kRed = 0x04, kMagenta = 0x05,
                  kBrown = 0x06, kGrey = 0x07;

TEST_F(WallTest, ScreenOfTheWallRowByRow) {
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  // Answering no leaves the wall on the screen with the prompt under it; a yes would replace the
  // top rows with the entry box.
  ASSERT_EQ(RunWall("n"), 0);

  // Logo rows 1-4: their colours and widths show in the attributes of the
  // cells written (the rest keeps the cleared screen's grey).
  const struct {
    uint8_t color;
    int width;
  } logo[] = {{kBlue, 77}, {kMagenta, 77}, {kGreen, 78}, {kCyan, 78}};
  for (int row = 1; row <= 4; ++row) {
    SCOPED_TRACE(row);
    for (int c = 1; c <= logo[row - 1].width; ++c)
      ASSERT_EQ(Attr(row, c), logo[row - 1].color) << c;
    // The first cell past the logo must still be grey, which pins the width exactly: row 1 is blue
    // through column 77 and grey at 78.
    EXPECT_EQ(Attr(row, logo[row - 1].width + 1), kGrey);
    EXPECT_NE(Trimmed(row), "");
  }

  // Row 5: the edge, "." at 1 and 79, dashes in blue broken by tails in cyan.
  EXPECT_EQ(Char(5, 1), '.');
  EXPECT_EQ(Char(5, 79), '.');
  EXPECT_EQ(Char(5, 80), ' ');
  // Where the tails hang is not fixed here. Any cell that is not a dash counts as one and must be
  // cyan, and at least one has to exist.
  int tails = 0;
  for (int c = 2; c <= 78; ++c) {
    if (Char(5, c) == '-') {
      EXPECT_EQ(Attr(5, c), kBlue) << c;
    } else {
      EXPECT_EQ(Attr(5, c), kCyan) << c;
      ++tails;
    }
  }
  EXPECT_GT(tails, 0);

  // Rows 6-20: the entries in green between a blue border at 1 and 79.
  for (int i = 1; i <= 15; ++i) {
    // Entry 1 is in row 6 and entry 15 in row 20.
    const int row = 5 + i;
    SCOPED_TRACE(row);
    const std::string entry = "entry " + std::to_string(i);
    EXPECT_EQ(Row(row).substr(0, 2 + entry.size()), "| " + entry);
    EXPECT_EQ(Attr(row, 1), kBlue);
    EXPECT_EQ(Attr(row, 3), kGreen);
    EXPECT_EQ(Char(row, 79), '|');
    EXPECT_EQ(Attr(row, 79), kBlue);
    // A trimmed length of 79 means that the right border is the last thing in the row and column
    // 80 is blank.
    EXPECT_EQ(Trimmed(row).size(), 79u);
  }

  // Rows 21-22: the bottom of the box.
  EXPECT_EQ(Trimmed(21), "|" + std::string(77, '-') + "|");
  EXPECT_EQ(Trimmed(22), "`" + std::string(77, '-') + "'");
  EXPECT_EQ(Attr(21, 40), kBlue);
  EXPECT_EQ(Attr(22, 79), kBlue);

  // Row 23: the prompt in its colours.
  EXPECT_EQ(Trimmed(23), "Hook up a oneliner? (y/N):");
  // One colour for each of the prompt's 26 characters: 20 grey up to the blank before the bracket,
  // then "(", "y", "/", "N", ")" and ":" one by one.
  const std::string colours = std::string(20, kGrey) + char(kBrown) + char(kGreen) + char(kBrown) +
                              char(kGreen) + char(kBrown) + char(kRed);
  for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(Attr(23, i + 1), colours[i]) << i;
  EXPECT_EQ(Trimmed(24), "");
}

TEST_F(WallTest, StatusBarShowsTheBannerPageAboveTheWall) {
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  ASSERT_EQ(RunWall("n"), 0);
  EXPECT_EQ(door::StatusBar().BarPage, 9);
  // The banner is wider than the screen; the credit row is drawn over its end.
  EXPECT_EQ(ScreenRow(1), door::Core().KitBanner.Str().substr(0, 80));
  EXPECT_EQ(ScreenRow(2).rfind("\xc4\xc4[ Using LiNTEL Version 2.67", 0), 0u);
  // The video memory is asked directly because Attr would skip the bar's two rows. 70h is black on
  // grey, and it must cover the full width.
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(pc::TheMachine().Vid().AttrAt(0, column - 1), 0x70) << column;
  }
  EXPECT_EQ(Trimmed(23), "Hook up a oneliner? (y/N):");
}

TEST_F(WallTest, NoWallFileGetsFifteenDefaultLines) {
  // Even a run that answers no writes the missing wall file.
  ASSERT_EQ(RunWall("n"), 0);
  const std::string line = wall::DefaultWallLine().Str();
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(Lines(15, line)));
  for (int row = 6; row <= 20; ++row) EXPECT_EQ(Row(row).substr(0, 2 + line.size()), "| " + line);
}

TEST_F(WallTest, DefaultLineAndBannerFitTheirFields) {
  const std::string line = wall::DefaultWallLine().Str();
  EXPECT_EQ(line.rfind("sCRAWLeR v1.o1 fOR pC-eXPRESS v1.2o+ ", 0), 0u);
  EXPECT_LE(line.size(), wall::kNewEntryMax);  // stays inside the box

  // The banner is read only after a run, once the program has set it up.
  ASSERT_EQ(RunWall("n"), 0);
  const std::string banner = door::Core().KitBanner.Str();
  ASSERT_EQ(banner.size(), 85u);
  const size_t text = banner.find("sCRAWLeR v1.o1 fOR pC-eXPRESS ");
  ASSERT_NE(text, std::string::npos);
  const size_t last = banner.find_last_not_of(' ');
  // The text must be centred once 2 columns on the left and 4 on the right are set aside, an odd
  // blank going to the right. With the text at index 10 and its last character at 72, left is 10 -
  // 2 = 8 and right is 85 - 1 - 72 - 4 = 8.
  const size_t left = text - 2, right = banner.size() - 1 - last - 4;
  EXPECT_TRUE(right == left || right == left + 1) << banner;
}

TEST_F(WallTest, AnswersOtherThanYesLeaveTheWallAlone) {
  const std::string wall = FileOf(Numbered(15));
  for (const char* key : {"n", "N", "<Enter>", "<Esc>", "x", "<Up>", "<Alt-Z>", "<F11>", " "}) {
    SCOPED_TRACE(key);
    // The file is written anew for each key, so a key that changed the wall cannot make the next
    // one fail as well.
    WriteFile("SCRAWLER.DAT", wall);
    EXPECT_EQ(RunWall(key), 0);
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), wall);
    EXPECT_FALSE(Exists("SCRAWLER.NEW"));
    EXPECT_EQ(Trimmed(23), "Hook up a oneliner? (y/N):");
  }
}

TEST_F(WallTest, NewEntryBecomesTheNewestAndTheOldestDrops) {
  // The entry is what the file must hold, so colour codes stay in it as typed, and an empty entry
  // still pushes the oldest one out.
  const struct {
    const char* keys;
    std::string entry;
  } cases[] = {
      {"yhello wall<Enter>", "hello wall"},
      {"Yhello<Enter>", "hello"},
      {"y<Enter>", ""},
      {"yabc<Esc>", ""},  // Esc blanks the field: an empty entry
      {"y|14hi @X04red<Enter>", "|14hi @X04red"},
      {"yab<Backspace>c<Enter>", "ac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
    EXPECT_EQ(RunWall(c.keys), 0);
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileAfterPosting(c.entry));
    EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  }
}

TEST_F(WallTest, EntryBoxByRows) {
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  ASSERT_EQ(RunWall("yhi there<Enter>"), 0);
  EXPECT_EQ(Trimmed(1), "." + std::string(77, '-') + ".");
  const std::string header = Trimmed(2);
  EXPECT_EQ(header.size(), 79u);
  EXPECT_EQ(header.rfind("| Enter Your Oneliner.  ( @X Codes Supported. )  ", 0), 0u);
  // Index 71 is column 72: seven blanks and the border end the row at column 79. The text in
  // columns 50 to 71 is not compared; only the colour at its start is, below.
  EXPECT_EQ(header.substr(71), "       |");
  EXPECT_EQ(Trimmed(3), "`" + std::string(77, '-') + "'");
  EXPECT_EQ(Trimmed(4), "> hi there");
  // The columns are those where a differently coloured piece begins, such as "(" at 25, "@X" at
  // 27, "Codes" at 30 and ")" at 47.
  const struct {
    int column;
    uint8_t color;
  } colours[] = {{1, kBlue},   {3, kCyan},     {25, kMagenta}, {27, kGrey},
                 {30, kGreen}, {47, kMagenta}, {50, kCyan},    {79, kBlue}};
  for (const auto& c : colours) EXPECT_EQ(Attr(2, c.column), c.color) << c.column;
  EXPECT_EQ(Attr(4, 1), kBlue);
  EXPECT_EQ(Attr(4, 3), kGreen);
}

TEST_F(WallTest, ColourCodesOfAnEntryShowInColourOnTheWall) {
  Lines lines = Numbered(14);
  // The fifteenth line shows in row 20. The codes take up no columns, so "hi" starts at column 3
  // and "red" at 6; the decimal 14 of the first code is attribute 0Eh.
  lines.push_back("|14hi @X04red");
  WriteFile("SCRAWLER.DAT", FileOf(lines));
  ASSERT_EQ(RunWall("n"), 0);
  EXPECT_EQ(Row(20).substr(0, 8), "| hi red");
  EXPECT_EQ(Attr(20, 3), 0x0E);
  EXPECT_EQ(Attr(20, 6), kRed);
}

TEST_F(WallTest, ShortWallFileGivesEmptyEntries) {
  WriteFile("SCRAWLER.DAT", FileOf({"one", "two", "three"}));
  ASSERT_EQ(RunWall("yfresh<Enter>"), 0);
  Lines expected = {"two", "three"};
  // The three lines count as 15 entries, the last 12 empty. Posting drops "one", which leaves two
  // entries and 12 empty ones before the new entry.
  expected.resize(14);
  expected.push_back("fresh");
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(expected));

  // The second run shows the file the first one saved: "two" has moved up to row 6, and row 8 is
  // an empty entry between its borders.
  ASSERT_EQ(RunWall("n"), 0);
  EXPECT_EQ(Trimmed(6), "| two" + std::string(73, ' ') + "|");
  EXPECT_EQ(Trimmed(8), "|" + std::string(77, ' ') + "|");
}

TEST_F(WallTest, OddWallFilesAreReadAsTextLines) {
  // The length is given because the text begins with a zero byte, at which a plain C string would
  // end.
  const std::string binary("\x00\x01\x80\xB0\xFFz", 6);
  const struct {
    const char* what;
    std::string file;
    Lines entries;  // the entries that come after the oldest one
  } cases[] = {
      {"no final line end", "first\r\nsecond", {"second"}},
      {"lone LF and CR ends", "a\nb\rc\r\n", {"b", "c"}},
      {"long lines cut to 77",
       std::string(100, 'a') + "\r\n" + std::string(100, 'b') + "\r\n",
       {std::string(77, 'b')}},
      {"binary bytes kept", "old\r\n" + binary + "\r\n", {binary}},
  };
  // Each case posts an entry, so the file read in comes back in the program's own form: 15 lines,
  // each ended by CR LF, without the oldest.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("SCRAWLER.DAT", c.file);
    ASSERT_EQ(RunWall("ynew<Enter>"), 0);
    Lines expected = c.entries;
    expected.resize(14);
    expected.push_back("new");
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(expected));
  }
}

// The entry starts at column 3 and is cut to 77 characters; with its four blanks it needs 2 + 77 +
// 4 = 83 columns, three more than the screen has.
TEST_F(WallTest, LongLineShowsItsFirstCharacters) {
  WriteFile("SCRAWLER.DAT", std::string(100, 'a') + "\r\n");
  ASSERT_EQ(RunWall("n"), 0);
  // The entry and its four blanks wrap onto a second row, so in the 23 rows
  // beneath the status bar the wall scrolls up by one before the border is
  // drawn at its fixed rows.
  EXPECT_EQ(Trimmed(5), "| " + std::string(77, 'a'));
  // This is the row the blanks wrapped onto, so it has the right border but no left one.
  EXPECT_EQ(Trimmed(6), std::string(78, ' ') + "|");
}

TEST_F(WallTest, DirectoryInPlaceOfTheWallFileIsAFatalDiskError) {
  std::filesystem::create_directory(Path("SCRAWLER.DAT"));
  testing::internal::CaptureStdout();
  // The exit code is kept for later so that the capture ends before any check can print a failure
  // into it.
  const int code = RunWall("n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fatal disk I/O error!\r\n");
  EXPECT_EQ(code, 99);
  EXPECT_TRUE(std::filesystem::is_directory(Path("SCRAWLER.DAT")));
  // The standard output is the local screen; nothing of the wall is drawn.
  EXPECT_EQ(Trimmed(1), "Fatal disk I/O error!");
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(Trimmed(row), "") << row;
}

TEST_F(WallTest, FailedSaveReportsTheErrorAndKeepsTheOldWall) {
  const std::string wall = FileOf(Numbered(15));
  WriteFile("SCRAWLER.DAT", wall);
  // Read-only makes the save fail while loading still works, so the run gets as far as posting. It
  // ends with exit code 0 all the same; the failure shows in the report on the screen.
  std::filesystem::permissions(Path("SCRAWLER.DAT"), std::filesystem::perms::owner_read);
  ASSERT_EQ(RunWall("ynew<Enter>"), 0);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), wall);
  EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  EXPECT_EQ(Trimmed(4), "  * LiNTEL has trapped a runtime error.");
  EXPECT_EQ(ReportLine().rfind("  DOS ERROR: File access denied at ", 0), 0u) << ReportLine();
}

TEST_F(WallTest, CompleteNewWallIsTakenUpWhenTheWallFileIsMissing) {
  Lines lines = Numbered(15);
  // The changed first line tells this wall from the default one and shows up in row 6.
  lines[0] = "from the new wall";
  WriteFile("SCRAWLER.NEW", FileOf(lines));
  ASSERT_EQ(RunWall("n"), 0);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(lines));
  EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  EXPECT_EQ(Row(6).substr(0, 19), "| from the new wall");
}

TEST_F(WallTest, IncompleteNewWallIsNotTakenUp) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a line short", FileOf(Numbered(14))},
      {"cut inside the last line", FileOf(Numbered(14)) + "entry 15"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The pass before left a wall file of default lines; with it in place the new wall would not
    // be put to the test.
    std::filesystem::remove(Path("SCRAWLER.DAT"));
    WriteFile("SCRAWLER.NEW", c.bytes);
    ASSERT_EQ(RunWall("n"), 0);
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(Lines(15, wall::DefaultWallLine().Str())));
  }
}

TEST_F(WallTest, WallAlwaysSendsColourAndRunsLocal) {
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  ASSERT_EQ(RunWall("n"), 0);
  EXPECT_TRUE(door::Options().Ansi);
  EXPECT_TRUE(door::Options().LocalMode);
}

}  // namespace
