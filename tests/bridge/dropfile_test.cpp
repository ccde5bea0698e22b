// The bridge's drop-file reader on files as boards write them: each of the
// four formats with CR LF and LF, without their optional lines and under
// lower-case names, and hostile files.
#include "dropfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bridge::CallerInfo;
using bridge::Link;
using Lines = std::vector<std::string>;

class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dropfile_test.XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes lines as a file called name, with end after each one, the last included, and reads it
  // back. The name counts as much as the content: DORINFO4.DEF has no line for the node, which
  // comes from the 4.
  std::optional<CallerInfo> Read(const std::string& name, const Lines& lines,
                                 const std::string& end, std::string& error) {
    const std::string path = dir_ + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << end;
    // The reader opens the file by its path, so whatever the stream still buffers has to be
    // written first.
    out.close();
    return bridge::ReadDropFile(path, error);
  }

  std::string dir_;
};

// Eleven lines: comm "2" makes handle a socket and "0" a local call. None gives a screen length,
// and the variants expect 24.
Lines Door32(const std::string& comm, const std::string& handle) {
  return {comm, handle, "38400", "Modern Board 1.0", "7", "Real Name", "Alias", "30",
          "42", "1",    "3"};
}

Lines DoorSys(const std::string& port, const std::string& graphics, size_t count) {
  Lines lines = {port, "38400", "8",        "4",           "38400",    "Y",        "N",
                 "Y",  "Y",     "Ann Door", "Springfield", "555-0101", "555-0102", "",
                 "30", "12",    "12-24-26", "2520",        "42",       graphics,   "25"};
  while (lines.size() < count) lines.push_back("0");
  return lines;
}

Lines DorInfo(const std::string& port, const std::string& speed, const std::string& graphics,
              const std::string& last, bool fossilLine) {
  Lines lines = {"Night Owl", "Sam", "Sysop",       port,     speed, "0",
                 "JOE",       last,  "Springfield", graphics, "30",  "42"};
  if (fossilLine) lines.push_back("-1");
  return lines;
}

Lines Chain(const std::string& alias, const std::string& kb, const std::string& port,
            size_t count) {
  Lines lines = {"7",
                 "",
                 "Joe Caller",
                 "",
                 "33",
                 "M",
                 "100",
                 "12/24/26",
                 "80",
                 "25",
                 "30",
                 "0",
                 "0",
                 "1",
                 "0",
                 "2545",
                 "C:\\BBS\\TEXT",
                 "C:\\BBS\\DATA",
                 "LOG.TXT",
                 "",
                 kb,
                 port,
                 "Night Owl",
                 "Sam Sysop",
                 "50000",
                 "0",
                 "0",
                 "0",
                 "0",
                 "0",
                 "8N1"};
  lines[1] = alias;
  lines.resize(count);
  return lines;
}

// A drop file and what the reader must make of it. board only labels a failure. handle is -1 for
// the formats that carry no handle, while a local DOOR32.SYS gives the 0 from its second line.
struct Variant {
  const char* board;
  const char* name;
  Lines lines;
  Link link;
  int handle;
  long baud;
  const char* user;
  bool ansi;
  int node;
  int screenLines;
};

class BoardVariants : public DropFileTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(BoardVariants, ReadWithEitherLineEnd) {
  const Variant& v = GetParam();
  // The second pass truncates and rewrites the same file, so nothing of the CR LF version is left
  // in it.
  for (const std::string end : {"\r\n", "\n"}) {
    SCOPED_TRACE(v.board + std::string(end == "\n" ? " LF" : " CR LF"));
    std::string error;
    const std::optional<CallerInfo> info = Read(v.name, v.lines, end, error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->link, v.link);
    EXPECT_EQ(info->handle, v.handle);
    EXPECT_EQ(info->baud, v.baud);
    EXPECT_EQ(info->userName, v.user);
    // Security and minutes are no part of Variant because every builder writes values that come to
    // 30 and 42.
    EXPECT_EQ(info->security, 30);
    EXPECT_EQ(info->minutesLeft, 42);
    EXPECT_EQ(info->ansi, v.ansi);
    EXPECT_EQ(info->node, v.node);
    EXPECT_EQ(info->screenLines, v.screenLines);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllFour, BoardVariants,
    ::testing::Values(
        Variant{"door32 telnet", "DOOR32.SYS", Door32("2", "5"), Link::Socket, 5, 38400, "Alias",
                true, 3, 24},
        Variant{"door32 local, lower case", "door32.sys", Door32("0", "0"), Link::Local, 0, 38400,
                "Alias", true, 3, 24},
        Variant{"door.sys 52 lines", "DOOR.SYS", DoorSys("COM1:", "GR", 52), Link::Stdio, -1, 38400,
                "Ann Door", true, 4, 25},
        Variant{"door.sys 31 lines, local", "door.sys", DoorSys("COM0:", "NG", 31), Link::Local, -1,
                38400, "Ann Door", false, 4, 25},
        Variant{"door.sys to the screen length", "Door.Sys", DoorSys("COM2:", "7E", 21),
                Link::Stdio, -1, 38400, "Ann Door", true, 4, 25},
        Variant{"dorinfo ANSI as 1", "DORINFO1.DEF",
                DorInfo("COM1", "38400 BAUD,N,8,1", "1", "CALLER", true), Link::Stdio, -1, 38400,
                "JOE CALLER", true, 1, 24},
        Variant{"dorinfo ANSI as 2, no FOSSIL line", "DORINFO4.DEF",
                DorInfo("COM2", "19200 BAUD,N,8,1", "2", "CALLER", false), Link::Stdio, -1, 19200,
                "JOE CALLER", true, 4, 24},
        Variant{"dorinfo local, no graphics, no last name", "dorinfo7.def",
                DorInfo("COM0", "0 BAUD", "0", "", true), Link::Local, -1, 0, "JOE", false, 7, 24},
        Variant{"dorinfo with the node in the extension", "DORINFO.12",
                DorInfo("COM1", "38400", "1", "CALLER", false), Link::Stdio, -1, 38400,
                "JOE CALLER", true, 12, 24},
        Variant{"chain.txt whole", "CHAIN.TXT", Chain("Joe", "38400", "1", 31), Link::Stdio, -1,
                38400, "Joe", true, 1, 25},
        Variant{"chain.txt local, no alias, to the port", "chain.txt", Chain("", "KB", "0", 22),
                Link::Local, -1, 0, "Joe Caller", true, 1, 25}));

// A file that must be refused, and a part of the message that must come with the refusal. name
// picks the format, so it has to match the builder of lines.
struct Fault {
  const char* name;
  Lines lines;
  const char* says;
};

class Faults : public DropFileTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(Faults, AreRefusedWithTheirLine) {
  const Fault& f = GetParam();
  std::string error;
  EXPECT_FALSE(Read(f.name, f.lines, "\r\n", error));
  EXPECT_NE(error.find(f.says), std::string::npos) << error;
}

// n counts from 1, as the messages do: 5 replaces lines[4]. It must lie between 1 and the number
// of lines, since nothing here checks it. The copy is changed, not the caller's lines.
Lines With(Lines lines, size_t n, const std::string& text) {
  lines[n - 1] = text;
  return lines;
}

// The short files stop one line before the last needed one: 11 lines lack the minutes of
// DORINFOx.DEF, 21 lack the port of CHAIN.TXT. A DORINFO name with 0 or no number is refused
// although its lines are good, as it leaves the node unknown.
INSTANTIATE_TEST_SUITE_P(
    Boards, Faults,
    ::testing::Values(
        Fault{"DORINFO1.DEF", With(DorInfo("COM1", "FAST", "1", "X", true), 5, "FAST"),
              "DORINFOx.DEF line 5 (speed): \"FAST\""},
        Fault{"DORINFO1.DEF", With(DorInfo("COM1", "0 BAUD", "1", "X", true), 12, "-5"),
              "line 12 (minutes left)"},
        Fault{"DORINFO1.DEF", Lines(11, "0"), "too short for a DORINFOx.DEF"},
        Fault{"DORINFO0.DEF", DorInfo("COM1", "0 BAUD", "1", "X", true), "gives its node"},
        Fault{"DORINFO.DEF", DorInfo("COM1", "0 BAUD", "1", "X", true), "gives its node"},
        Fault{"CHAIN.TXT", With(Chain("Joe", "KB", "0", 31), 16, "lots"),
              "CHAIN.TXT line 16 (seconds left)"},
        Fault{"CHAIN.TXT", With(Chain("Joe", "KB", "0", 31), 14, "2"), "line 14 (ANSI)"},
        Fault{"CHAIN.TXT", Chain("Joe", "KB", "0", 21), "too short for a CHAIN.TXT"}));

// What a hostile board writes reaches the sysop's terminal as one harmless
// line of a message, however long the line and whatever bytes it holds.
TEST_F(DropFileTest, AHostileNumberLineIsShownShortAndInert) {
  // One line is far too long with its escape sequence at the very end, one is short but full of
  // control bytes, and one is nothing but ESC, where spelling out each byte would make the text
  // longer still.
  for (const std::string& bad : {std::string(100000, '9') + "\x1b[2J",
                                 std::string("\x1b]0;x\a\r\x85"), std::string(5000, '\x1b')}) {
    std::string error;
    EXPECT_FALSE(Read("DORINFO1.DEF", With(DorInfo("COM1", "0 BAUD", "1", "X", true), 11, bad),
                      "\r\n", error));
    EXPECT_LT(error.size(), 300u) << error.size();
    // The cast matters where char is signed: a byte such as 0x85 would be negative there and fail
    // the comparison. CR and LF are below 0x20 as well, so this also holds the message to one
    // line.
    for (const char c : error) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << error;
  }
}

TEST_F(DropFileTest, HostileTextLinesAreTakenAsTheirBytes) {
  const std::string name = "Eve\x1b[2J" + std::string(70000, 'e');
  std::string error;
  const auto info = Read("CHAIN.TXT", With(Chain("Joe", "KB", "0", 31), 2, name), "\n", error);
  ASSERT_TRUE(info) << error;
  EXPECT_EQ(info->userName, name);
}

}  // namespace
