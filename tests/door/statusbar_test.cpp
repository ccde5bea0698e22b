// The sysop's status bar on the local screen: each page cell by cell on a
// colour and a monochrome screen, the window beneath it, the markers and
// live fields, the screen-lines toggle on each adapter, and the caller's
// line, which never sees a byte of it.
#include "door/statusbar.h"

#include <string>
#include <vector>

#include "console/screen.h"
#include "console/textutil.h"
#include "door/core.h"
#include "door/doorinit.h"
#include "door/hostfiles.h"
#include "door/output.h"
#include "door/scripted_line.h"
#include "door/startup.h"
#include "door/timelimit.h"
#include "pc/cpu.h"
#include "pc/interrupts.h"
#include "rtl/crt.h"
#include "support/fixture.h"

namespace {

using door::DoorInfo;
using pc::VideoAdapter;
using rtl::PString;

// An 85-character banner, as the wall builds it: wider than the screen.
const std::string kBanner =
    "           sCRAWLeR v1.o1 fOR pC-eXPRESS bY tHE sCRAWLeR tEAM                   |<-81";

// What each mask letter of a row stands for on one kind of screen.
struct BarColors {
  uint8_t text, highlight, vip, alert;
};
// Text attribute bytes carry the background in the high digit and the foreground in the low one:
// 0x74 is red on light grey, 0x70 black on the same grey.
constexpr BarColors kColorScreen{0x70, 0x74, 0xFA, 0xFC};
// Text and highlight share one attribute here, so on a monochrome screen the 'h' and '.' cells of
// a mask check the same value and only the marker cells stand out.
constexpr BarColors kMonoScreen{0x70, 0x70, 0x8F, 0x8F};

// Each test starts on a VGA screen with the caller's record filled in and no bar drawn. A test
// that needs another adapter, or a clean screen for each case, calls BootScreen again and loses
// whatever it had drawn or set before.
class StatusBarTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    BootScreen(VideoAdapter::Vga);
  }
  // A fresh machine on that adapter, through the door's start-up (local
  // mode, no host files), with a caller's record to show.
  void BootScreen(VideoAdapter adapter) {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.video = adapter;
    Boot(config);
    door::StartSubsystems();
    door::DoorInit();
    // The record and the banner go in after both start-up calls, so nothing those calls initialise
    // can overwrite them.
    FillCaller();
    door::Core().KitBanner = PString(kBanner);
  }
  static void FillCaller() {
    DoorInfo& d = door::Host().doorInfo;
    d.Set(DoorInfo::UserName, "Ann Caller");
    d.Set(DoorInfo::Location, "Canterbury, Kent");
    d.Set(DoorInfo::Comment, "Pays in biscuits");
    d.Set(DoorInfo::Vip, 1);
    // Deliberately not 1: a marker has to appear for a value other than 1 too, as the chat mark on
    // page 1 shows.
    d.Set(DoorInfo::ChatMark, 2);
    d.Set(DoorInfo::KillUser, 1);
    d.Set(DoorInfo::SecurityLevel, 110);
    d.Set(DoorInfo::Uploads, 12);
    // Page 2 shows bytes as whole millions with the rest cut off: 34567890 appears as 34, and the
    // 123456789 downloaded bytes as 123.
    d.Set(DoorInfo::UploadBytes, 34567890);
    d.Set(DoorInfo::MessagesPosted, 321);
    d.Set(DoorInfo::Calls, 4321);
    d.Set(DoorInfo::Downloads, 56);
    d.Set(DoorInfo::DownloadBytes, 123456789);
    d.Set(DoorInfo::MessagesReceived, 654);
    d.Set(DoorInfo::UploadBytesWeek, 1234567);
    d.Set(DoorInfo::UploadBytesMonth, 7654321);
    d.Set(DoorInfo::ByteCredit, -5000);
    d.Set(DoorInfo::DownloadBytesWeek, 2345678);
    d.Set(DoorInfo::DownloadBytesMonth, 87654321);
    d.Set(DoorInfo::FileCredit, -12);
    d.Set(DoorInfo::BaudRate, 38400);
    d.Set(DoorInfo::TopUploadCps, 3400);
    d.Set(DoorInfo::LastDate, "12-20-26");
    d.Set(DoorInfo::FirstDate, "01-05-97");
    d.Set(DoorInfo::LockedRate, 115200);
    d.Set(DoorInfo::TopDownloadCps, 3300);
    d.Set(DoorInfo::LastTime, "21:14:07");
    d.Set(DoorInfo::BirthDate, "07-04-70");
    // The call starts at the present machine time, so none of the allowance is used up yet and
    // page 2 shows the full 45 minutes.
    door::CallTime().start = door::GetDosTime();
    door::CallTime().TimeAllowance = 45;
  }

  // A row as text and attributes, padded to 80 columns in the bar's colour.
  static void ExpectRow(int row, std::string text, std::string mask, const BarColors& colors) {
    // Padding makes the check cover the whole row: a short expected text also demands blanks in
    // the bar's text colour up to column 80, which catches remains of a longer row. Text beyond 80
    // characters is cut off.
    text.resize(80, ' ');
    mask.resize(80, '.');
    EXPECT_EQ(screen::Text(1, row, 80), text) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      const char m = mask[column - 1];
      const uint8_t want = m == 'h'   ? colors.highlight
                           : m == 'v' ? colors.vip
                           : m == 'a' ? colors.alert
                                      : colors.text;
      // ASSERT leaves this function but not the calling test, so a wrongly coloured row reports
      // its first bad cell instead of up to 80, and the other rows are still checked.
      ASSERT_EQ(screen::AttrAt(column, row), want) << "row " << row << " column " << column;
    }
  }
  // Crt() keeps the window's edges counted from 0, while the tests count rows from 1: a windMinY
  // of 2 means that the window begins on row 3.
  static uint8_t WindowTop() { return static_cast<uint8_t>(rtl::crt::Crt().windMinY + 1); }
  static uint8_t WindowBottom() { return static_cast<uint8_t>(rtl::crt::Crt().windMaxY + 1); }
};

struct PageRows {
  uint8_t page;
  const char* text[2];
  const char* mask[2];  // '.' text, 'h' highlight, 'v' the VIP marker, 'a' chat or kill
};
// The rows as they must appear for the record in FillCaller. Text and mask line up character by
// character, and a mask may stop early because ExpectRow fills the rest with '.'. A change to the
// record's values has to be followed here.
const PageRows kPages[] = {
    {1,
     {" User [Ann Caller                    ][Canterbury, Kent              ]  Vip [\x04]",
      " Comment [Pays in biscuits                             ]  Help F5-F8   Chat [\x04]"},
     {".......hhhhhhhhhhhhhhhhhhhhhhhhhhhhhh..hhhhhhhhhhhhhhhhhhhhhhhhhhhhhh........v.",
      "..........hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh......................a."}},
    {2,
     {" LvL [110] UL(#/Mb) [   12/   34] Posted  [  321] Calls [ 4321]",
      " Min [ 45] DL(#/Mb) [   56/  123] Recived [  654] Kill User [\x04]"},
     {"......hhh............hhhhh.hhhhh...........hhhhh.........hhhhh.",
      "......hhh............hhhhh.hhhhh...........hhhhh.............a."}},
    {3,
     {" UL Week [    1234567]      UL Month [    7654321]      Byte Cred [      -5000]",
      " DL Week [    2345678]      DL Month [   87654321]      File Cred [        -12]"},
     {"..........hhhhhhhhhhh.................hhhhhhhhhhh..................hhhhhhhhhhh.",
      "..........hhhhhhhhhhh.................hhhhhhhhhhh..................hhhhhhhhhhh."}},
    {4,
     {" Baud rate  [38400] Top UL CPS [3400] Lastdate [12-20-26] First date [01-05-97]",
      " Lock rate [115200] Top DL CPS [3300] Lasttime [21:14:07] Birthdate  [07-04-70]"},
     {".............hhhhh..............hhhh............hhhhhhhh..............hhhhhhhh.",
      "............hhhhhh..............hhhh............hhhhhhhh..............hhhhhhhh."}},
    {5,
     {" Alt: [C]hat    Send [G]arbage    [H]ang Up    [Q]uit Door    Clean [S]creen",
      "      [T]ype File    [Z]end File  [J]ump 2 Dos [L]ockout"},
     {".......h..............h............h............h....................h......",
      ".......h..............h............h............h......."}},
    {6,
     {" Shift: [\x18] Inc Time 1 Min    [\x1a] Inc Time 5 Min    To Inc Acx 5 [Page Up]",
      "        [\x19] Dec Time 1 Min    [\x1b] Dec Time 5 Min    To Dec Acx 5 [Page Down]"},
     {".........h.....................h..................................hhhhhhh.",
      ".........h.....................h..................................hhhhhhhhh."}},
    {7,
     {" Shift: [Insert] Toggle Vip  User    [Home] Will Send Bell To Wpke User Up ;)",
      "        [Delete] Toggle Kill User    [End]  Toggle 25/43/50 Screen Lines Mode"},
     {".........hhhhhh.......................hhhh...................................",
      ".........hhhhhh.......................hhh...................................."}},
    {8,
     {" [F1]..[F4] Information  [F5] Help: Alt Keys  [F6] Help: Arrow/PgUp/PgDn Keys",
      " [F7] Help: Ins/Home/Del/End Keys  [F9] About Door  [F10] Removes The Bar"},
     {"..hh....hh................hh...................hh............................",
      "..hh................................hh...............hhh................."}},
    // The banner is wider than the row: its last characters wrap into row 2,
    // which is then drawn over them.
    {9,
     {"           sCRAWLeR v1.o1 fOR pC-eXPRESS bY tHE sCRAWLeR tEAM                   |",
      "\xc4\xc4[ Using LiNTEL Version 2.67, the door kit by its author ]\xc4\xc4"},
     {"", "..h.......hhhhhh..........................................h.."}},
};

TEST_F(StatusBarTest, EachPageShowsItsTwoRowsCellByCellOnColourAndMonochrome) {
  const struct {
    const char* name;
    VideoAdapter adapter;
    bool directVideo;  // false: through the BIOS, as with "-D"
    BarColors colors;
  } screens[] = {{"colour", VideoAdapter::Vga, true, kColorScreen},
                 {"mono", VideoAdapter::Mono, true, kMonoScreen},
                 {"colour through the BIOS", VideoAdapter::Vga, false, kColorScreen}};
  for (const auto& s : screens) {
    BootScreen(s.adapter);
    // Set after the boot, because BootScreen starts from a fresh machine each time round. Both
    // ways of writing to the screen must give the same cells.
    rtl::crt::Crt().directVideo = s.directVideo;
    SCOPED_TRACE(s.name);
    rtl::crt::GotoXY(5, 7);
    rtl::crt::Crt().textAttr = 0x1E;
    // One page after the other: a shorter row clears what the longer one left.
    for (const PageRows& p : kPages) {
      SCOPED_TRACE(p.page);
      door::ShowStatusPage(p.page);
      ExpectRow(1, p.text[0], p.mask[0], s.colors);
      ExpectRow(2, p.text[1], p.mask[1], s.colors);
      EXPECT_EQ(door::StatusBar().BarPage, p.page);
      // Each page must switch the highlight off as often as on. One left on would carry into the
      // next drawing and swap its colours.
      EXPECT_FALSE(door::StatusBar().HighlightOn);
      // The door's cursor and colour are as they were, below the bar.
      EXPECT_EQ(rtl::crt::WhereX(), 5);
      // The cursor was put on row 7 while the window was the whole screen. With the window
      // starting at row 3 the same place is row 7 - 2 = 5, and later pages must not shift it
      // again.
      EXPECT_EQ(rtl::crt::WhereY(), 5);
      EXPECT_EQ(rtl::crt::Crt().textAttr, 0x1E);
      // Bit 5 of the cursor's start line is the bit that hides the cursor.
      EXPECT_FALSE(pc::TheMachine().Vid().Cursor().startLine & 0x20);  // shown again
    }
  }
}

TEST_F(StatusBarTest, MarkersOfClearedMarksStayBlankAndFieldsFollowTheRecord) {
  DoorInfo& d = door::Host().doorInfo;
  d.Set(DoorInfo::Vip, 0);
  d.Set(DoorInfo::ChatMark, 0);
  d.Set(DoorInfo::KillUser, 0);
  // Wider values are shown in full and push the row on; the marker stays.
  door::CallTime().TimeAllowance = 1000;
  d.Set(DoorInfo::SecurityLevel, 65535);
  door::ShowStatusPage(1);
  EXPECT_EQ(screen::CharAt(78, 1), ' ');
  EXPECT_EQ(screen::CharAt(78, 2), ' ');
  door::ShowStatusPage(2);
  EXPECT_EQ(screen::Text(1, 1, 12), " LvL [65535]");
  EXPECT_EQ(screen::Text(1, 2, 12), " Min [1000] ");
  // The minutes now take four places instead of three, so the "r" of "User" moves from column 59
  // to 60 and the bracket from 61 to 62. No marker is drawn for a cleared mark, or it would have
  // replaced that bracket.
  EXPECT_EQ(screen::Text(60, 2, 5), "r [ ]");  // shifted one column on
  d.Set(DoorInfo::KillUser, 9);
  door::ShowStatusPage(2);
  // The marker has a fixed column and does not move with the row, so here it lands on the shifted
  // bracket. The value 9 shows that the mark need not be 1.
  EXPECT_EQ(screen::CharAt(62, 2), 4);
  EXPECT_EQ(screen::AttrAt(62, 2), kColorScreen.alert);
}

TEST_F(StatusBarTest, HighlightToggleCarriesOverRowsAndDrawings) {
  // The "^" switches the colour and takes no cell of its own, so "b" stands in column 2. With a
  // single "^" the highlight is still on when the second row begins.
  door::DrawStatusBar("a^b", "c");
  EXPECT_EQ(screen::AttrAt(1, 1), kColorScreen.text);
  EXPECT_EQ(screen::AttrAt(2, 1), kColorScreen.highlight);
  EXPECT_EQ(screen::AttrAt(1, 2), kColorScreen.highlight);
  EXPECT_EQ(screen::AttrAt(2, 2), kColorScreen.highlight);  // the rest of the row
  EXPECT_TRUE(door::StatusBar().HighlightOn);
  // A new drawing starts in the text colour, but the toggle is still on: its
  // next "^" goes back to the text colour.
  door::DrawStatusBar("d^e", "");
  EXPECT_EQ(screen::AttrAt(1, 1), kColorScreen.text);
  EXPECT_EQ(screen::AttrAt(2, 1), kColorScreen.text);
  EXPECT_EQ(screen::CharAt(2, 1), 'e');
  EXPECT_FALSE(door::StatusBar().HighlightOn);
}

TEST_F(StatusBarTest, WriteBarLineWrapsAndClearsToTheEndOfTheRow) {
  // The fill makes both the cleared and the untouched cells visible: blanks must replace the 'x'
  // on row 2, and row 3 must keep it.
  screen::Fill('x', 0x1F);
  console::SetHardwareCursor(1, 1);
  rtl::crt::Crt().textAttr = 0x70;
  door::WriteBarLine(PString(std::string(83, 'w')));
  EXPECT_EQ(screen::Text(1, 1, 80), std::string(80, 'w'));
  // Of the 83 characters 80 fill the first row and three go on to the second, where the remaining
  // 77 cells are cleared in the current colour.
  EXPECT_EQ(screen::Text(1, 2, 80), "www" + std::string(77, ' '));
  EXPECT_EQ(screen::AttrAt(80, 2), 0x70);
  EXPECT_EQ(screen::CharAt(1, 3), 'x');
}

TEST_F(StatusBarTest, LocalOutputScrollsBelowTheBarUntilF10GivesTheRowsBack) {
  rtl::crt::GotoXY(1, 10);
  door::ShowStatusPage(1);
  EXPECT_TRUE(door::StatusBar().BarShown);
  EXPECT_EQ(WindowTop(), 3);
  EXPECT_EQ(WindowBottom(), 25);
  // The cursor keeps its place on the screen: two rows higher in the window.
  EXPECT_EQ(rtl::crt::WhereY(), 8);
  // The adapter counts rows from 0, so 9 is the screen row 10 chosen at the start.
  EXPECT_EQ(pc::TheMachine().Vid().Cursor().row, 9);

  const screen::Snapshot drawn = screen::Take();
  // Two rows of 80 cells, each a character and an attribute byte: the first 320 bytes of the
  // snapshot. Comparing them catches a change of colour as well as of text.
  const std::vector<uint8_t> bar(drawn.cells.begin(), drawn.cells.begin() + 2 * 80 * 2);
  // Forty lines are more than the 23 rows of the window, so the output has to scroll.
  for (int i = 0; i < 40; ++i) door::SendLine(PString("line ") + console::IntToText(i, 0));
  door::SendText("\x1b[1;1Htop\x1b[2J");
  door::SendText("home");
  const screen::Snapshot after = screen::Take();
  EXPECT_EQ(std::vector<uint8_t>(after.cells.begin(), after.cells.begin() + 2 * 80 * 2), bar);
  // The caller's home position is the window's top left corner, here screen row 3. The blank after
  // "home" shows that the screen was cleared of earlier text.
  EXPECT_EQ(screen::Text(1, 3, 5), "home ");
  EXPECT_EQ(rtl::crt::WhereY(), 1);

  door::ShowStatusPage(10);
  EXPECT_FALSE(door::StatusBar().BarShown);
  // Removing the bar keeps the number of the last page, so BarPage alone does not tell whether a
  // bar is on the screen; BarShown does.
  EXPECT_EQ(door::StatusBar().BarPage, 1);
  EXPECT_EQ(WindowTop(), 1);
  EXPECT_EQ(screen::Text(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(screen::Text(1, 2, 80), std::string(80, ' '));
  EXPECT_EQ(screen::AttrAt(1, 1), rtl::crt::Crt().textAttr);  // the door's colour
  EXPECT_EQ(rtl::crt::WhereY(), 3);                           // the same place on the screen
  EXPECT_EQ(rtl::crt::WhereX(), 5);
  door::SendText(
      "\x1b[2J"
      "now on top");
  EXPECT_EQ(screen::Text(1, 1, 10), "now on top");

  // F10 once more changes nothing; F1 takes the rows again.
  const screen::Snapshot removed = screen::Take();
  door::ShowStatusPage(10);
  // "now on top" stands on row 1 by now, so a second removal that blanked the bar's rows again
  // would wipe it out and show up here.
  EXPECT_EQ(screen::Take(), removed);
  door::ShowStatusPage(1);
  EXPECT_EQ(WindowTop(), 3);
  EXPECT_EQ(screen::Text(1, 1, 7), " User [");
  door::SendText(
      "\x1b[2J"
      "below");
  EXPECT_EQ(screen::Text(1, 3, 5), "below");
  EXPECT_EQ(screen::Text(1, 1, 7), " User [");
}

TEST_F(StatusBarTest, PagesOutsideOneToTenDoNothing) {
  door::ShowStatusPage(3);
  const screen::Snapshot before = screen::Take();
  // The nearest values on either side of the valid range and the largest a byte can hold. Page 10
  // is valid: it takes the bar away.
  for (uint8_t page : {0, 11, 255}) {
    door::ShowStatusPage(page);
    // Printed as an int, since a uint8_t would come out as a character.
    EXPECT_EQ(screen::Take(), before) << int(page);
    EXPECT_EQ(door::StatusBar().BarPage, 3);
  }
}

TEST_F(StatusBarTest, MarkersAndFieldsAtTheirPlacesOnBothScreens) {
  struct Case {
    const char* what;
    void (*put)();
    uint8_t column, row;
    std::string text;
    uint8_t colorAttr, monoAttr;
  };
  // The places match page 2, where " LvL [" and " Min [" put a field at column 7. Numbers are
  // padded to three places; a longer one such as -100 runs to column 10, over the closing bracket.
  // On monochrome a field or cleared marker is written in 0x07, not in the 0x70 of the drawn page.
  const Case cases[] = {
      {"vip set", [] { door::PutVipMarker(true); }, 78, 1, "\x04", 0xFA, 0x8F},
      {"vip cleared", [] { door::PutVipMarker(false); }, 78, 1, " ", 0x70, 0x07},
      {"chat set", [] { door::PutChatMarker(true); }, 78, 2, "\x04", 0xFC, 0x8F},
      {"chat cleared", [] { door::PutChatMarker(false); }, 78, 2, " ", 0x70, 0x07},
      {"kill set", [] { door::PutKillMarker(true); }, 62, 2, "\x04", 0xFC, 0x8F},
      {"kill cleared", [] { door::PutKillMarker(false); }, 62, 2, " ", 0x70, 0x07},
      {"level", [] { door::PutLevelField(5); }, 7, 1, "  5", 0x74, 0x07},
      {"level wide", [] { door::PutLevelField(300); }, 7, 1, "300", 0x74, 0x07},
      {"minutes", [] { door::PutMinutesField(7); }, 7, 2, "  7", 0x74, 0x07},
      {"minutes negative", [] { door::PutMinutesField(-100); }, 7, 2, "-100", 0x74, 0x07},
      {"minutes wide", [] { door::PutMinutesField(1000); }, 7, 2, "1000", 0x74, 0x07},
  };
  for (VideoAdapter adapter : {VideoAdapter::Vga, VideoAdapter::Mono}) {
    for (const Case& c : cases) {
      // A new machine for each case, so that a marker or number from the case before cannot make
      // this one pass.
      BootScreen(adapter);
      SCOPED_TRACE(c.what);
      // Page 2 is up for all cases, also for the VIP and chat markers that belong to page 1: these
      // functions write to their place whatever page is showing.
      door::ShowStatusPage(2);
      // The cursor stands inside the window, below the bar, and 0x2B is none of the expected
      // colours. The function has to write outside the window and then put window position and
      // colour back.
      rtl::crt::GotoXY(9, 4);
      rtl::crt::Crt().textAttr = 0x2B;
      c.put();
      EXPECT_EQ(screen::Text(c.column, c.row, static_cast<int>(c.text.size())), c.text);
      const uint8_t want = adapter == VideoAdapter::Mono ? c.monoAttr : c.colorAttr;
      for (size_t i = 0; i < c.text.size(); ++i) {
        EXPECT_EQ(screen::AttrAt(c.column + static_cast<int>(i), c.row), want)
            << (adapter == VideoAdapter::Mono ? "mono" : "colour");
      }
      EXPECT_EQ(rtl::crt::WhereX(), 9);
      EXPECT_EQ(rtl::crt::WhereY(), 4);
      EXPECT_EQ(rtl::crt::Crt().textAttr, 0x2B);
    }
  }
}

TEST_F(StatusBarTest, PutStatusTextOnlyInsideTheBar) {
  door::ShowStatusPage(5);
  const screen::Snapshot before = screen::Take();
  // One step past each edge of the bar, columns 1 to 80 and rows 1 to 2, and a cell far below it.
  const struct { uint8_t column, row; } outside[] = {{0, 1}, {81, 1}, {1, 0}, {1, 3}, {40, 25}};
  for (const auto& at : outside) door::PutStatusText(15, 1, at.column, at.row, "X");
  EXPECT_EQ(screen::Take(), before);
  door::PutStatusText(15, 1, 80, 2, "Y");
  EXPECT_EQ(screen::CharAt(80, 2), 'Y');
  // The foreground comes first and the background second: 15 on 1 gives 1 * 16 + 15 = 0x1F. Column
  // 80 of row 2 is the last cell accepted.
  EXPECT_EQ(screen::AttrAt(80, 2), 0x1F);
}

TEST_F(StatusBarTest, BarShowsPageOnlyWhileThatPageIsUp) {
  // No page has been drawn yet, so no number counts as showing, not even 0.
  EXPECT_FALSE(door::BarShowsPage(0));
  door::ShowStatusPage(2);
  EXPECT_TRUE(door::BarShowsPage(2));
  EXPECT_FALSE(door::BarShowsPage(1));
  door::ShowStatusPage(10);
  // BarPage is kept when the bar goes away, so the answer must depend on BarShown as well as on
  // the page number.
  EXPECT_FALSE(door::BarShowsPage(2));
}

TEST_F(StatusBarTest, ScreenLinesToggleOnEachAdapter) {
  const struct {
    VideoAdapter adapter;
    const char* name;
    uint8_t tallRows;  // 25: the adapter has no tall mode
    uint8_t mode;      // of the 25-line screen
  } cases[] = {
      {VideoAdapter::Vga, "vga", 50, 3},
      {VideoAdapter::Ega, "ega", 43, 3},
      {VideoAdapter::Cga, "cga", 25, 3},
      {VideoAdapter::Mono, "mono", 25, 7},
  };
  for (const auto& c : cases) {
    BootScreen(c.adapter);
    SCOPED_TRACE(c.name);
    // Count the adapter tests that reach the BIOS.
    int adapterTests = 0;
    const pc::FarPtr bios = pc::GetIntVec(0x10);
    // The wrapper counts and then passes the call on to the saved vector, so the BIOS still does
    // its work. It matches three registers to leave other screen calls out of the count.
    pc::SetIntVec(0x10, pc::TheMachine().Ints().RegisterNative([&adapterTests, bios](pc::Regs& r) {
      if (r.ax == 0x1200 && r.bx == 0x0010 && r.cx == 0xFFFF) ++adapterTests;
      pc::TheMachine().Ints().Call(bios, r);
    }));

    door::ShowStatusPage(6);
    door::SendText("some of the door's output");
    rtl::crt::Crt().textAttr = 0x1E;
    for (int toggle = 1; toggle <= 3; ++toggle) {
      SCOPED_TRACE(toggle);
      door::ToggleScreenLines();
      // Toggles 1 and 3 give the tall screen and 2 returns to 25 lines; an adapter without a tall
      // mode stays at 25 throughout. Even there each toggle must ask the adapter exactly once.
      const bool tall = toggle % 2 == 1 && c.tallRows > 25;
      EXPECT_EQ(adapterTests, toggle);
      EXPECT_EQ(door::StatusBar().TallScreen, tall);
      EXPECT_EQ(rtl::crt::ScreenRows(), tall ? c.tallRows : 25);
      // The video mode number stays the same on the tall screen; only the number of rows differs.
      EXPECT_EQ(pc::TheMachine().Vid().Mode(), c.mode);
      EXPECT_EQ(rtl::crt::Crt().textAttr, 0x1E);
      EXPECT_EQ(WindowTop(), 3);
      EXPECT_EQ(WindowBottom(), rtl::crt::ScreenRows());
      EXPECT_EQ(screen::Text(1, 1, 10), " Shift: [\x18");
      // The toggle clears the door's earlier output and puts the cursor at the top of the window,
      // while the bar is drawn again above it.
      EXPECT_EQ(screen::Text(1, 3, 80), std::string(80, ' '));
      EXPECT_EQ(rtl::crt::WhereY(), 1);
      // The door's output now scrolls in the whole window beneath the bar.
      for (int i = 0; i < 60; ++i) door::SendLine("more");
      // Sixty lines overflow even the 48 rows below the bar on a 50-line screen. The last line
      // break leaves the cursor on an empty bottom row, so the last "more" is one row higher.
      EXPECT_EQ(screen::Text(1, rtl::crt::ScreenRows() - 1, 4), "more");
      EXPECT_EQ(screen::Text(1, 1, 10), " Shift: [\x18");
    }
    // Without the bar the window is the whole screen.
    door::ShowStatusPage(10);
    // This fourth toggle leads back to 25 lines on the adapters that went tall. It must not bring
    // the removed bar back or keep its two rows out of the window.
    door::ToggleScreenLines();
    EXPECT_EQ(WindowTop(), 1);
    EXPECT_EQ(WindowBottom(), rtl::crt::ScreenRows());
    EXPECT_FALSE(door::StatusBar().BarShown);
  }
}

TEST_F(StatusBarTest, TheCallerGetsNotOneByteOfTheBar) {
  // Attached after the start-up in local mode, so from here on the door has a caller and a byte
  // meant for the bar could really reach the line.
  AttachScriptedLine();
  door::SendText("before|");
  // The loop runs through the removal on page 10 and the ignored page 11, so page 2 has to be put
  // up again for the markers and fields.
  for (uint8_t page = 1; page <= 11; ++page) door::ShowStatusPage(page);
  door::ShowStatusPage(2);
  door::PutVipMarker(true);
  door::PutKillMarker(false);
  door::PutChatMarker(true);
  door::PutLevelField(255);
  door::PutMinutesField(-3);
  door::ToggleScreenLines();
  door::ToggleScreenLines();
  // The second row fills 79 cells: a blank, a bracket, 76 characters and the closing bracket. The
  // two "^" take no room.
  door::DrawStatusBar("a prompt^ on ^the bar", PString(" [^" + std::string(76, '\xfa') + "^]"));
  door::PutStatusText(14, 1, 3, 2, "typed name");
  door::ShowStatusPage(door::StatusBar().BarPage);
  door::ShowStatusPage(10);
  door::SendText("after");
  // The exact comparison also rules out colour codes and cursor movements, not just the bar's
  // text.
  EXPECT_EQ(Line().sent, "before|after");
  EXPECT_TRUE(Line().flushes.empty());
}

}  // namespace
