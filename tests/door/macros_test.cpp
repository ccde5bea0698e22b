/*
 * Exercises door::ExpandMacros, mostly by expanding a text directly through Expand, and through
 * SendText and SendLine where the order of output matters. The fixture first fills the host's door
 * and board records, then each test changes a field, a file or an option and compares the expanded
 * text. Values come from those records, the machine's clock and two files of the board, CONFER.CFG
 * and BBS.DAT. What the door sends is caught in one list shared by the tests, so it is emptied
 * before each of them.
 */
#include "door/macros.h"

#include <functional>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "door/colorcodes.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "door/output.h"
#include "pc/clock.h"

namespace {

using door::BoardConfig;
using door::DoorInfo;
using rtl::PString;

// A std::string rather than a bare literal, so that + can join it to the rest of a sequence.
const std::string kEsc = "\x1b";

// The local echo's writes, one entry a call.
std::vector<std::string> echoed;
void RecordEcho(const PString& text) {
  echoed.push_back(text.Str());
}

class MacrosTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    door::StartOutput();
    echoed.clear();
    // Has to follow StartOutput, which installs the default echo that draws on the local screen;
    // the other way round nothing would be recorded.
    door::Pipeline().echoTarget = RecordEcho;
    FillRecords();
  }

  // Every field a macro shows holds its own value, so a macro that reads the
  // wrong field shows it; the numbers sit at the edges of their types.
  static void FillRecords() {
    DoorInfo& info = door::Host().doorInfo;
    info.Set(DoorInfo::UserName, "JOHN DOE");
    info.Set(DoorInfo::Location, "Springfield");
    info.Set(DoorInfo::PhoneNumber, "555-0100");
    info.Set(DoorInfo::LastTime, "21:15");
    info.Set(DoorInfo::LastDate, "12-31-96");
    // The largest 16-bit unsigned value. Like the 40000 and 65000 below, it would come out
    // negative if the expansion treated it as a signed word.
    info.Set(DoorInfo::SecurityLevel, 65535);
    info.Set(DoorInfo::LastConference, 12);
    info.Set(DoorInfo::MessagesPosted, 40000);
    info.Set(DoorInfo::MessagesReceived, 7);
    info.Set(DoorInfo::Uploads, 3);
    info.Set(DoorInfo::Downloads, 65000);
    info.Set(DoorInfo::Ratio, 10);
    info.Set(DoorInfo::RatioType, 2);
    // An index into the computer type names set below: 1 gives "IBM PC", while its neighbour 0
    // gives "Amiga", so an index off by one shows.
    info.Set(DoorInfo::ComputerType, 1);
    info.Set(DoorInfo::TimePerDay, 90);
    info.Set(DoorInfo::TopUploadCps, 1600);
    info.Set(DoorInfo::TopDownloadCps, 3200);
    // The largest signed 32-bit value; the -42 two lines below checks that a negative count keeps
    // its sign.
    info.Set(DoorInfo::DownloadBytesToday, 2147483647);
    info.Set(DoorInfo::UploadBytes, 123456789);
    info.Set(DoorInfo::DownloadBytes, -42);
    info.Set(DoorInfo::Calls, 77);
    info.Set(DoorInfo::TimeLeft, 45);
    info.Set(DoorInfo::NodeNumber, 3);
    // Shown only with local mode off; with it on, @BAUD@ gives "Local" whatever number stands
    // here.
    info.Set(DoorInfo::BaudRate, 14400);
    BoardConfig& config = door::Host().boardConfig;
    config.Set(BoardConfig::BoardName, "The Scribbling Post");
    config.Set(BoardConfig::SysopName, "Ada Sysop");
    config.Set(BoardConfig::BoardLocation, "Harbour Town");
    config.Set(BoardConfig::ComputerTypeName(0), "Amiga");
    config.Set(BoardConfig::ComputerTypeName(1), "IBM PC");
    // Fills the last valid index, so that the edge tests can tell the final name from the first
    // index past it.
    config.Set(BoardConfig::ComputerTypeName(BoardConfig::kComputerTypeNames - 1), "Last one");
  }

  // ExpandMacros rewrites its argument in place, so the text goes into a PString of its own and
  // the caller's string stays as it was.
  static std::string Expand(const std::string& text) {
    PString s(text);
    door::ExpandMacros(s);
    return s.Str();
  }

  // A host file of the board made of whole records.
  template <typename Record>
  void PutRecords(const std::string& file, const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& r : records) {
      // Records follow one another with no header or gap, so record i starts at byte i * kSize.
      bytes.append(reinterpret_cast<const char*>(r.Bytes()), Record::kSize);
    }
    MakeFile(file, bytes);
  }
};

TEST_F(MacrosTest, EveryMacroGivesItsValue) {
  struct Case {
    const char* text;
    std::string value;
  };
  const Case cases[] = {
      {"@USERNAME@", "JOHN DOE"},
      {"@LOCATION@", "Springfield"},
      {"@BOARDNAME@", "The Scribbling Post"},
      {"@SYSOP@", "Ada Sysop"},
      {"@BBSLOCATION@", "Harbour Town"},
      {"@KITVERSION@", "2.67"},
      {"@SECLEVELS@", "65535"},
      {"@PHONENR@", "555-0100"},
      {"@LASTTIME@", "21:15"},
      {"@LASTDATE@", "12-31-96"},
      {"@LASTCONF@", "12"},
      {"@MPOSTED@", "40000"},
      {"@MRECIVED@", "7"},
      {"@UPS@", "3"},
      {"@DOWNS@", "65000"},
      {"@RATIO@", "10"},
      {"@RATIOTYPE@", "bytes only"},
      {"@COMPUTERTYPE@", "IBM PC"},
      {"@TIMEDAY@", "90"},
      {"@TOPUPCPS@", "1600"},
      {"@TOPDOWNCPS@", "3200"},
      {"@DOWNBDAY@", "2147483647"},
      {"@UPK@", "123456789"},
      {"@DOWNK@", "-42"},
      {"@CALLS@", "77"},
      {"@TIMELEFT@", "45"},
      {"@NODENR@", "3"},
      {"@BAUD@", "Local"},
      {"@DATE@", "Sun 1997-01-05"},
      {"@TIME@", "7:08:09"},
      {"@MOREOFF@", ""},
      {"@MOREON@", ""},
  };
  // @DATE@ and @TIME@ read the machine's clock, so it is set to a known moment. Month, day,
  // minutes and seconds are padded to two digits, but the hour is not: 7, 8, 9 becomes "7:08:09".
  pc::Clock& clock = pc::TheMachine().Clk();
  ASSERT_TRUE(clock.SetDate(1997, 1, 5));
  ASSERT_TRUE(clock.SetTime({7, 8, 9, 0}));
  for (const Case& c : cases) {
    // The brackets prove that the macro alone was replaced and nothing around it was lost; for
    // macros with an empty value, such as @MOREON@, the result is "<>".
    EXPECT_EQ(Expand(std::string("<") + c.text + ">"), "<" + c.value + ">") << c.text;
  }
}

TEST_F(MacrosTest, NumbersAndTypesAtTheirEdges) {
  struct Case {
    const char* text;
    std::function<void()> set;
    std::string value;
  };
  DoorInfo& info = door::Host().doorInfo;
  // Ratio and computer types are shown by name while the number has one; a number past the names
  // is shown as digits, so ratio type 4 gives "4".
  const Case cases[] = {
      {"@TIMELEFT@", [&] { info.Set(DoorInfo::TimeLeft, -3); }, "-3"},
      {"@TIMELEFT@", [&] { info.Set(DoorInfo::TimeLeft, 0); }, "0"},
      {"@DOWNBDAY@", [&] { info.Set(DoorInfo::DownloadBytesToday, INT32_MIN); }, "-2147483648"},
      {"@NODENR@", [&] { info.Set(DoorInfo::NodeNumber, 255); }, "255"},
      {"@RATIOTYPE@", [&] { info.Set(DoorInfo::RatioType, 0); }, "files+bytes"},
      {"@RATIOTYPE@", [&] { info.Set(DoorInfo::RatioType, 1); }, "files only"},
      {"@RATIOTYPE@", [&] { info.Set(DoorInfo::RatioType, 3); }, "disabled"},
      {"@RATIOTYPE@", [&] { info.Set(DoorInfo::RatioType, 4); }, "4"},
      {"@COMPUTERTYPE@", [&] { info.Set(DoorInfo::ComputerType, 0); }, "Amiga"},
      {"@COMPUTERTYPE@",
       [&] { info.Set(DoorInfo::ComputerType, BoardConfig::kComputerTypeNames - 1); }, "Last one"},
      {"@COMPUTERTYPE@", [&] { info.Set(DoorInfo::ComputerType, BoardConfig::kComputerTypeNames); },
       std::to_string(BoardConfig::kComputerTypeNames)},
      {"@COMPUTERTYPE@", [&] { info.Set(DoorInfo::ComputerType, 65535); }, "65535"},
      {"@BAUD@", [] { door::Options().LocalMode = false; }, "14400"},
  };
  for (const Case& c : cases) {
    // Undoes the change of the case before. This has to come ahead of c.set(), or it would
    // overwrite the value under test.
    FillRecords();
    // FillRecords leaves the options alone, so local mode is put back separately for the case that
    // turns it off.
    door::Options().LocalMode = true;
    c.set();
    EXPECT_EQ(Expand(c.text), c.value) << c.text;
  }
}

TEST_F(MacrosTest, ScanStopsAtTheFirstAtSignThatBeginsNoMacro) {
  struct Case {
    std::string text, expanded;
  };
  const std::string clrEol = kEsc + "[0K";
  // In "@X0F@USERNAME@" the first "@" is followed by "X0F", which names no macro, so the scan ends
  // there and the valid macro behind it stays as text. "@@USERNAME@" ends the same way, on an
  // empty name. After a macro that is known the scan goes on right behind its value, so
  // "@USERNAME@@CALLS@" gives both values.
  const Case cases[] = {
      {"Hi @USERNAME@, you have @TIMELEFT@ minutes", "Hi JOHN DOE, you have 45 minutes"},
      {"@username@", "JOHN DOE"},
      {"@UserName@", "JOHN DOE"},
      {"@USERNAME@ and @USERNAME@", "JOHN DOE and JOHN DOE"},
      {"@USERNAME@@CALLS@", "JOHN DOE77"},
      {"@X0F@USERNAME@", "@X0F@USERNAME@"},
      {"mail me @ home @USERNAME@", "mail me @ home @USERNAME@"},
      {"@NOSUCH@ @USERNAME@", "@NOSUCH@ @USERNAME@"},
      {"@USERNAME", "@USERNAME"},
      {"abc@", "abc@"},
      {"@", "@"},
      {"@@USERNAME@", "@@USERNAME@"},
      // A run of 21 characters without "@" names no macro, whatever follows.
      {"@ABCDEFGHIJKLMNOPQRSTU@USERNAME@", "@ABCDEFGHIJKLMNOPQRSTU@USERNAME@"},
      {"@MOREON@Text", "Text"},
      // Only the first "@CLREOL@", in exact case, and before the scan, which
      // then stops at the second one.
      {"@CLREOL@ x @CLREOL@", clrEol + " x @CLREOL@"},
      {"@USERNAME@@CLREOL@", "JOHN DOE" + clrEol},
      {"@clreol@", "@clreol@"},
      {"@CLREOL@@USERNAME@", clrEol + "JOHN DOE"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.expanded) << c.text;
}

TEST_F(MacrosTest, ResultsAreCutAt255Characters) {
  const PString name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // the field's 30 characters
  door::Host().doorInfo.Set(DoorInfo::UserName, name);
  // The value is cut where the room ends, and the rest of the text with it.
  const std::string head(230, '.');
  // 230 dots leave room for 25 of the name's 30 characters, and " tail" drops out entirely.
  EXPECT_EQ(Expand(head + "@USERNAME@ tail"), head + name.Str().substr(0, 25));
  const std::string longer(238, '.');
  // 238 dots and "77" make 240, so 15 characters of the name still fit. The text before expansion
  // is exactly 255 long, so the cut comes from the expansion and not from the input.
  EXPECT_EQ(Expand(longer + "@CALLS@@USERNAME@"), longer + "77" + name.Str().substr(0, 15));
  // A text that only grows to 255 keeps all of it.
  const std::string fits(225, '.');
  // 225 and 30 make exactly 255, the longest result that loses nothing.
  EXPECT_EQ(Expand(fits + "@USERNAME@"), fits + name.Str());
}

TEST_F(MacrosTest, ValuesAreNeverExpandedAgain) {
  struct Case {
    const char* userName;
    std::string text, expanded;
  };
  const Case cases[] = {
      {"@USERNAME@", "@USERNAME@!", "@USERNAME@!"},
      {"@USERNAME@@USERNAME@", "Hi @USERNAME@", "Hi @USERNAME@@USERNAME@"},
      {"@username@", "@USERNAME@ has @TIMELEFT@ min", "@username@ has 45 min"},
      // A value with a stray "@" does not end the scan of what follows it.
      {"joe@home", "@USERNAME@ has @TIMELEFT@ min", "joe@home has 45 min"},
      {"@CLS@", "@USERNAME@", "@CLS@"},
  };
  for (const Case& c : cases) {
    door::Host().doorInfo.Set(DoorInfo::UserName, c.userName);
    echoed.clear();
    EXPECT_EQ(Expand(c.text), c.expanded) << c.userName;
    // A @CLS@ in the text itself sends its clear sequence during expansion, so an empty echo
    // proves that the one inside the user name was not acted on.
    EXPECT_TRUE(echoed.empty()) << c.userName << ": nothing is sent while expanding";
  }
}

TEST_F(MacrosTest, ClsClearsTheScreenBeforeTheTextIsShown) {
  door::SendText("@CLS@Welcome");
  const std::string clear = kEsc + "[2J" + kEsc + "[H";
  EXPECT_EQ(echoed, (std::vector<std::string>{clear, "Welcome"}));
  echoed.clear();
  door::SendLine("One@CLS@two@CLS@");
  // Both clears go out while the line is still being expanded, ahead of any of its text, so "One"
  // is not wiped although it stands before the first @CLS@.
  EXPECT_EQ(echoed, (std::vector<std::string>{clear, clear, "Onetwo\r\n"}));
}

TEST_F(MacrosTest, PipelineRunsPipeCodesThenMacrosThenColourCodes) {
  door::Options().Ansi = true;
  door::Host().doorInfo.Set(DoorInfo::UserName, "|04@X0FBob");
  door::SendText("|07@USERNAME@");
  // The expected sequences come from the door's own functions, which keeps this test about the
  // order of the passes and not about the colour bytes.
  const PString pipe07 = door::PipeCodeSequence(7);
  const PString x0f = *door::ColorCodeSequence('0', 'F');
  // The pipe pass ran before the value came in; the "@X" pass after it.
  ASSERT_EQ(echoed.size(), 1u);
  EXPECT_EQ(echoed[0], pipe07.Str() + "|04" + x0f.Str() + "Bob");

  echoed.clear();
  door::Options().MacroCodes = false;
  door::SendText("@USERNAME@");
  EXPECT_EQ(echoed, (std::vector<std::string>{"@USERNAME@"}));
}

TEST_F(MacrosTest, ConferenceNameIsReadAtEachUse) {
  std::vector<door::ConferenceRecord> records(3);
  records[0].Set(door::ConferenceRecord::ConferenceName, "Main Board");
  records[1].Set(door::ConferenceRecord::ConferenceName, "Sysops");
  records[2].Set(door::ConferenceRecord::ConferenceName, "Games");
  DoorInfo& info = door::Host().doorInfo;

  info.Set(DoorInfo::Conference, 201);
  EXPECT_EQ(Expand("[@CONFNAME@]"), "[]") << "no record read yet";
  PutRecords("CONFER.CFG", records);
  struct Case {
    uint8_t conference;
    const char* name;
  };
  // Conference numbers count from 1, and 0 also gives the first record. 201 lies past the three
  // records and leaves the last name read in place, so it must follow 2 to give "Sysops".
  const Case cases[] = {
      {0, "Main Board"}, {1, "Main Board"}, {3, "Games"}, {2, "Sysops"}, {201, "Sysops"}};
  for (const Case& c : cases) {
    info.Set(DoorInfo::Conference, c.conference);
    EXPECT_EQ(Expand("[@CONFNAME@]"), std::string("[") + c.name + "]") << int(c.conference);
  }
  info.Set(DoorInfo::Conference, 3);
  // Reads "Games" last, so that the name kept after the file is gone differs from conference 2's
  // own "Sysops".
  EXPECT_EQ(Expand("@CONFNAME@"), "Games");
  std::filesystem::remove(HostPath("CONFER.CFG"));
  info.Set(DoorInfo::Conference, 2);
  EXPECT_EQ(Expand("@CONFNAME@ @USERNAME@"), "Games JOHN DOE") << "missing: the last name";
}

// BBS.DAT as the board writes it: 139 bytes, the total calls a longint at 0
// and today's calls a word at 17, both little-endian.
std::string BbsDat(uint32_t total, uint16_t today) {
  // The filler is not zero, so a read at a wrong offset gives a visibly wrong number.
  std::string bytes(139, '\xEE');
  // Lowest byte first: 123456 is 0x0001E240 and is stored as 40 E2 01 00.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(total >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[17 + i] = static_cast<char>(today >> (8 * i));
  return bytes;
}

TEST_F(MacrosTest, CallCountersComeFromBbsDatOrVanish) {
  MakeFile("BBS.DAT", BbsDat(123456, 42));
  EXPECT_EQ(Expand("@TOTALSCALLS@/@TODAYCALLS@"), "123456/42");
  // The total is shown as a signed longint, so all bits set gives -1, while today's word stays
  // unsigned at 65535. Bytes after the first 139 do not matter.
  MakeFile("BBS.DAT", BbsDat(0xFFFFFFFF, 65535) + "more records");
  EXPECT_EQ(Expand("@TOTALSCALLS@/@TODAYCALLS@"), "-1/65535") << "read afresh";

  // Missing, too short, not a file, or held by another node through all 21
  // attempts: the macro is removed and the text goes on; the program does
  // not end.
  const std::function<void()> unreadable[] = {
      [&] { std::filesystem::remove(HostPath("BBS.DAT")); },
      [&] { MakeFile("BBS.DAT", BbsDat(1, 1).substr(0, 138)); },
      [&] {
        // The file has to go first, since a directory cannot be created under a name already in
        // use.
        std::filesystem::remove(HostPath("BBS.DAT"));
        std::filesystem::create_directory(HostPath("BBS.DAT"));
      },
      [&] { refusals[Dos("BBS.DAT")] = 2 * door::kHostFileAttempts; },  // for both macros
  };
  for (size_t i = 0; i < std::size(unreadable); ++i) {
    // Starts from a readable file, so a case that failed to spoil it would show 7 instead of
    // nothing.
    MakeFile("BBS.DAT", BbsDat(7, 7));
    unreadable[i]();
    // Run as a program, so that an expansion that ended the door would come back as an exit code
    // to compare.
    const int code = rtl::RunProgram(
        [] { EXPECT_EQ(Expand("[@TOTALSCALLS@|@TODAYCALLS@] @USERNAME@"), "[|] JOHN DOE"); });
    EXPECT_EQ(code, 0) << "case " << i;
    // One case leaves a directory here and another leaves nothing; remove_all accepts both.
    std::filesystem::remove_all(HostPath("BBS.DAT"));
    refusals.clear();
  }
}

}  // namespace
