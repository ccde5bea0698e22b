/*
 * Tests command line switches in three stages. SwitchLetter and NodeOf are checked as plain
 * functions on single arguments. ParseCommandLine then runs through rtl::RunProgram in a booted
 * door, where the exit code, the standard output and the global options are compared with a table.
 * The last tests put a node's host files in the board directory, to show that the node number is
 * settled before they are read and that other switches override what they say. Case loops boot the
 * door again for every case, so the expected values start from the boot's state and not from the
 * previous case.
 */
#include "door/switches.h"

#include <optional>
#include <string>

#include "board_fixture.h"
#include "console/ansi.h"
#include "door/core.h"
#include "door/doorinit.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "door/output.h"
#include "door_fixture.h"
#include "rtl/crt.h"
#include "rtl/system.h"
#include "support/board_layout.h"

namespace {

namespace Drop = layout::Drop;
namespace Config = layout::Config;

// The help up to and including the blank line before its footer. The tests cut the output at this
// string's size, so it has to end exactly where the footer begins.
const std::string kHelpHead =
    "\r\n"
    " Valid command line switches for all doors written with LiNTEL Version 2.67\r\n"
    "\r\n"
    " -A  Force no ANSI color switch\r\n"
    " -C  Force no carrier checking switch\r\n"
    " -D  Force no direct screen writes switch\r\n"
    " -L  Force local mode switch\r\n"
    " -I  Force internal ansi emulation switch\r\n"
    " -N  Node number switch\r\n"
    " -T  Time limit override switch\r\n"
    " -Q  Local quiet mode switch\r\n"
    " -?  This help screen switch\r\n"
    "\r\n";

// Number and message come as one string because they share the ERROR line when there is no extra
// text. With an extra text the layout differs, so that test spells out its whole report.
std::string ErrorReport(const std::string& numberAndMessage) {
  return "\r\n"
         "LiNTEL 2.67: Abnormal termination.\r\n"
         "ERROR #" +
         numberAndMessage +
         "\r\n"
         "\r\n"
         "Use /? or -? for help with command line switches...\r\n"
         "\r\n";
}
const std::string kNotASwitch = ErrorReport("1 Unknown or incorrect argument on command line.");
const std::string kBadNode =
    ErrorReport("2 Invalid or missing value in -N:x. \"x\" should be 0..9");

// A local echo other than the internal emulator, which "-I" replaces.
void OtherEcho(const rtl::PString&) {}

class SwitchesTest : public DoorTest {
 protected:
  // Runs ParseCommandLine as the program would; the exit code it ends with.
  int Parse(const std::string& tail, const std::string& board = "") {
    BootDoor(WithCommandLine(tail, board));
    return rtl::RunProgram([] { door::ParseCommandLine(); });
  }
};

TEST(SwitchLetter, IsTheSecondCharacterUpperCasedOfADashOrSlashArgument) {
  struct Case {
    const char* argument;
    std::optional<uint8_t> letter;
  };
  // What follows the second character is ignored, so "-ANSI" gives 'A' and "--" gives '-'. A lone
  // dash or slash has no second character and gives no letter. The byte 0x84 must come back as it
  // is: upper-casing leaves it alone, and it must not turn negative on the way through char.
  const Case cases[] = {
      {"-a", 'A'}, {"/A", 'A'},   {"-ANSI", 'A'}, {"-?", '?'}, {"/n:3", 'N'},
      {"-z", 'Z'}, {"--", '-'},   {"-", {}},      {"/", {}},   {"", {}},
      {"x", {}},   {"LOCAL", {}}, {"+A", {}},     {"\\A", {}}, {"-\x84", 0x84},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door::SwitchLetter(c.argument), c.letter) << "[" << c.argument << "]";
  }
}

TEST(NodeOf, TakesTheFourthCharacterAsADigitInAtMostFourCharacters) {
  struct Case {
    const char* argument;
    std::optional<uint8_t> node;
  };
  // The third character is not checked, so "-NX7" gives 7. A missing or non-digit fourth character
  // means node 0, while a fifth character gives no value at all: "-N:12" is refused, not cut to 1.
  // ParseCommandLine turns that empty result into error 2.
  const Case cases[] = {
      {"-N:0", 0}, {"-N:5", 5}, {"/n:9", 9}, {"-NX7", 7}, {"-N:", 0},    {"-N", 0},
      {"-N:a", 0}, {"-N:-", 0}, {"-N:$", 0}, {"-N: ", 0}, {"-N:12", {}}, {"-NODE", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door::NodeOf(c.argument), c.node) << "[" << c.argument << "]";
  }
}

TEST_F(SwitchesTest, MalformedArgumentsAndHelpEndTheProgramWithTheirReport) {
  struct Case {
    const char* tail;
    int exitCode;
    const std::string& report;
  };
  // Arguments are judged from left to right and the first that ends the program decides. In " -L
  // -Q /x extra" the unknown letter of "/x" is passed over, and "extra", which has no dash or
  // slash, causes error 1.
  const Case cases[] = {
      {" x", 1, kNotASwitch},
      {" -", 1, kNotASwitch},
      {" LOCAL", 1, kNotASwitch},
      {" -L -Q /x extra", 1, kNotASwitch},
      {" -N:12", 2, kBadNode},
      {" -NODE:3", 2, kBadNode},
      {" -x x -?", 1, kNotASwitch},  // a bad argument before the help wins
      {" -N:12 -?", 2, kBadNode},
      {" -?", 0, kHelpHead},
      {" /?", 0, kHelpHead},
      {" -? x -N:12", 0, kHelpHead},  // the help comes before what follows it
      {" -L /? -Q", 0, kHelpHead},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.tail), c.exitCode) << "[" << c.tail << "]";
    if (c.exitCode == 0) {
      // The help ends in the kit's footer line, checked on its own below.
      EXPECT_EQ(stdOut.substr(0, kHelpHead.size()), c.report) << "[" << c.tail << "]";
      // 79 columns of footer and its CR LF.
      EXPECT_EQ(stdOut.size(), kHelpHead.size() + 79 + 2) << "[" << c.tail << "]";
    } else {
      EXPECT_EQ(stdOut, c.report) << "[" << c.tail << "]";
    }
  }
}

TEST_F(SwitchesTest, AnExtraTextStandsOnTheErrorLineAndTheMessageBelowIt) {
  // Called directly, since the parser's reports in the table above carry no extra text.
  EXPECT_EQ(rtl::RunProgram([] { door::CommandLineError(2, "-N:12"); }), 2);
  EXPECT_EQ(stdOut,
            "\r\n"
            "LiNTEL 2.67: Abnormal termination.\r\n"
            "ERROR #2 -N:12\r\n"
            "Invalid or missing value in -N:x. \"x\" should be 0..9\r\n"
            "\r\n"
            "Use /? or -? for help with command line switches...\r\n"
            "\r\n");
}

TEST_F(SwitchesTest, HelpFooterIsABracketedNoticeBetweenLinesInSeventyNineColumns) {
  ASSERT_EQ(Parse(" -?"), 0);
  // Guards the cuts below: on shorter output substr would throw, or footer.size() - 2 would wrap
  // around.
  ASSERT_GE(stdOut.size(), kHelpHead.size() + 2);
  const std::string footer = stdOut.substr(kHelpHead.size());
  ASSERT_EQ(footer.substr(footer.size() - 2), "\r\n");
  const std::string line = footer.substr(0, footer.size() - 2);
  ASSERT_EQ(line.size(), 79u);
  EXPECT_EQ(line[0], ' ');
  const size_t open = line.find('['), close = line.rfind(']');
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // Column 0 is the blank, so at least column 1 must be a line character. Without this check and
  // the next, a notice that fills the whole width would pass the two searches for '\xC4' below, as
  // they would have nothing to look at.
  EXPECT_GT(open, 1u) << "lines on the left";
  EXPECT_LT(close, 78u) << "lines on the right";
  EXPECT_EQ(line.find_first_not_of('\xC4', 1), open);
  EXPECT_EQ(line.find_first_not_of('\xC4', close + 1), std::string::npos);
  const std::string notice = line.substr(open, close - open + 1);
  EXPECT_NE(notice.find("LiNTEL"), std::string::npos) << notice;
  // Where the rest is, for a user of today.
  EXPECT_NE(notice.find("scrawler(1)"), std::string::npos) << notice;
}

TEST_F(SwitchesTest, SwitchesSetTheirOptionsInAnyCaseAndSpelling) {
  struct Case {
    const char* tail;
    uint8_t node;
    // These are the states expected after the run, not the switches given: -D, -A, -C and -T turn
    // theirs to false, the others to true.
    bool quiet, directVideo, ansi, localMode, carrierCheck, timeLimit, internalAnsi;
  };
  // Before the run the options say ANSI and remote, as a drop file would;
  // the board directory holds no host files, so only the switches change them.
  const Case cases[] = {
      {"", 0, false, true, true, false, true, true, false},
      {" -N:5", 5, false, true, true, false, true, true, false},
      {" -N:", 0, false, true, true, false, true, true, false},
      {" -N:x", 0, false, true, true, false, true, true, false},
      {" -q /D", 0, true, false, true, false, true, true, false},
      {" -ANSI", 0, false, true, false, false, true, true, false},
      {" /c", 0, false, true, true, false, false, true, false},
      {" -L", 0, false, true, true, true, true, true, false},
      {" -t", 0, false, true, true, false, true, false, false},
      {" /I", 0, false, true, true, false, true, true, true},
      {" -Z -N:3 -NX7", 7, false, true, true, false, true, true, false},
      {" -a -c -d -i -l -n:9 -q -t", 9, true, false, false, true, false, false, true},
  };
  // When a switch is repeated the last one counts: " -Z -N:3 -NX7" ends with node 7, and the
  // unknown Z is skipped without a report.
  for (const Case& c : cases) {
    BootDoor(WithCommandLine(c.tail, "C:\\NOWHERE\\"));
    // Start values opposite to what -A, -L and -I set, so that a switch without effect shows up.
    door::Options().Ansi = true;
    door::Options().LocalMode = false;
    door::Pipeline().echoTarget = OtherEcho;
    EXPECT_EQ(rtl::RunProgram([] { door::ParseCommandLine(); }), 0) << c.tail;
    EXPECT_EQ(door::Pipeline().echoTarget, c.internalAnsi ? console::AnsiWrite : OtherEcho)
        << c.tail << ": the local echo";
    EXPECT_EQ(stdOut, "") << c.tail;
    const door::DoorOptions& o = door::Options();
    EXPECT_EQ(o.Node, c.node) << c.tail;
    EXPECT_EQ(o.Quiet, c.quiet) << c.tail;
    EXPECT_EQ(rtl::crt::Crt().directVideo, c.directVideo) << c.tail;
    EXPECT_EQ(o.Ansi, c.ansi) << c.tail;
    EXPECT_EQ(o.LocalMode, c.localMode) << c.tail;
    EXPECT_EQ(o.CarrierCheck, c.carrierCheck) << c.tail;
    EXPECT_EQ(o.TimeLimit, c.timeLimit) << c.tail;
    EXPECT_EQ(o.InternalAnsi, c.internalAnsi) << c.tail;
  }
}

// The switches around the node's host files in the board directory D:\BOARD.
class SwitchesOnBoardTest : public BoardTest {
 protected:
  // Node n's files: a drop file of an ANSI caller on a remote call, named
  // after the node, and a board configuration likewise.
  void MakeNode(int n) {
    // Random bytes fill the fields that the tests do not set. The names carry the node number, so
    // "Caller 5" proves which file was read. A one-digit n keeps the extension at three
    // characters.
    std::string drop = RandomBytes(Drop::kSize, n);
    PutString(drop, Drop::UserName, "Caller " + std::to_string(n));
    drop[Drop::AnsiCaller] = 1;
    drop[Drop::LocalCall] = 0;
    MakeFile("PCEDOOR.DA" + std::to_string(n), drop);
    std::string board = RandomBytes(Config::kSize, 100 + n);
    PutString(board, Config::BoardName, "Board " + std::to_string(n));
    MakeFile("EXPRESS.CF" + std::to_string(n), board);
  }
  int Run(const std::string& tail, void (*body)()) {
    // The tail must be in the configuration before the boot that uses it.
    config.commandTail = tail;
    BootDoor();
    return rtl::RunProgram(body);
  }
  // Static, so that they convert to the plain function pointer that Run takes.
  static void Parse() { door::ParseCommandLine(); }
  static void Init() { door::DoorInit(); }
};

TEST_F(SwitchesOnBoardTest, TheNodeSwitchNamesTheFilesReadBetweenThePasses) {
  MakeNode(0);
  MakeNode(5);
  struct Case {
    const char* tail;
    int node;
  };
  // In " /n:5 -N:0" node 0 is read although 5 came first: the whole tail is scanned for the node
  // before a host file is opened.
  const Case cases[] = {{"", 0}, {" -N:5", 5}, {" /n:5 -N:0", 0}, {" -N:x", 0}, {" -N:", 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.tail, Parse), 0) << c.tail;
    EXPECT_TRUE(door::Core().dropFileRead) << c.tail;
    EXPECT_TRUE(door::Core().boardConfigRead) << c.tail;
    const std::string n = std::to_string(c.node);
    EXPECT_EQ(door::Host().doorInfo.Get(door::DoorInfo::UserName), "Caller " + n) << c.tail;
    EXPECT_EQ(door::Host().boardConfig.Get(door::BoardConfig::BoardName), "Board " + n) << c.tail;
    // Node 0 is the answer in four of the five cases, so a count of 1 also needs opens to start
    // empty in each run.
    EXPECT_EQ(opens[Dos("PCEDOOR.DA" + n)], 1) << c.tail;
    EXPECT_EQ(opens[Dos("EXPRESS.CF" + n)], 1) << c.tail;
  }
}

TEST_F(SwitchesOnBoardTest, SecondPassOverridesTheDropFile) {
  MakeNode(0);
  struct Case {
    const char* tail;
    bool ansi, localMode, carrierCheck, timeLimit;
  };
  // The first case shows what the drop file gives by itself, ANSI on and remote; the others change
  // just what their switches name.
  const Case cases[] = {
      {"", true, false, true, true},     {" -A", false, false, true, true},
      {" -L", true, true, true, true},   {" -C", true, false, false, true},
      {" -T", true, false, true, false}, {" -a -l -c -t", false, true, false, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.tail, Parse), 0) << c.tail;
    const door::DoorOptions& o = door::Options();
    EXPECT_EQ(o.Ansi, c.ansi) << c.tail;
    EXPECT_EQ(o.LocalMode, c.localMode) << c.tail;
    EXPECT_EQ(o.CarrierCheck, c.carrierCheck) << c.tail;
    EXPECT_EQ(o.TimeLimit, c.timeLimit) << c.tail;
  }
}

TEST_F(SwitchesOnBoardTest, EndsBeforeTheHostFilesAreTouched) {
  MakeNode(0);
  // Taken before the first run and compared after each one, as the files are made once for all
  // cases.
  const std::string drop = HostBytes("PCEDOOR.DA0");
  const std::string board = HostBytes("EXPRESS.CF0");
  struct Case {
    const char* tail;
    int exitCode;
  };
  const Case cases[] = {{" x", 1}, {" -L LOCAL", 1}, {" -N:12", 2}, {" -?", 0}, {" -L /? x", 0}};
  for (const Case& c : cases) {
    // Runs the whole DoorInit, not just the parser, so nothing that comes after parsing may touch
    // the files either.
    EXPECT_EQ(Run(c.tail, Init), c.exitCode) << c.tail;
    EXPECT_FALSE(door::Core().dropFileRead) << c.tail;
    // The message is evaluated only when the check fails; opens then has an entry, so begin() may
    // be dereferenced.
    EXPECT_TRUE(opens.empty()) << c.tail << ": " << opens.begin()->first;
    EXPECT_EQ(HostBytes("PCEDOOR.DA0"), drop) << c.tail;
    EXPECT_EQ(HostBytes("EXPRESS.CF0"), board) << c.tail;
  }
}

}  // namespace
