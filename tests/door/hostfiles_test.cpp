/*
 * Checks how the door reads the board's files, takes its options and call time from them and
 * writes the two node records back. A test puts a file of seeded random bytes on the host with a
 * few fields set, calls the door's routine, then looks at the door's state, the file's bytes and
 * the opens the int 21h watch recorded. BootDoor resets that watch and finds the board directory
 * again, so a change to the environment has to come before it, and refusals or failing writes
 * after it.
 */
#include "door/hostfiles.h"

#include <sys/stat.h>

#include <string>

#include "board_fixture.h"
#include "support/board_layout.h"

namespace {

namespace Drop = layout::Drop;
namespace Config = layout::Config;
namespace Conference = layout::Conference;
namespace Stats = layout::Stats;

using door::Core;
using door::Host;
using door::Options;
// Offsets of the fields the tests set or look at, as the board lays them out.

class HostFilesTest : public BoardTest {
 protected:
  // A drop file of random bytes with the given call fields.
  static std::string DropFile(uint32_t seed, int16_t timeLeft, uint8_t ansi, uint8_t local) {
    // The same arguments give the same bytes, so a test can build the expected file again instead
    // of keeping a copy.
    std::string bytes = RandomBytes(Drop::kSize, seed);
    PutWord(bytes, Drop::TimeLeft, static_cast<uint16_t>(timeLeft));
    bytes[Drop::AnsiCaller] = static_cast<char>(ansi);
    bytes[Drop::LocalCall] = static_cast<char>(local);
    return bytes;
  }
  // Works on its own copy of the bytes, so the caller's original stays available for comparison.
  static std::string WithTimeLeft(std::string bytes, int16_t timeLeft) {
    PutWord(bytes, Drop::TimeLeft, static_cast<uint16_t>(timeLeft));
    return bytes;
  }
  void ReadBoth() {
    door::ReadDropFile();
    door::ReadBoardConfig();
  }
};

TEST_F(HostFilesTest, BoardDirFromPcexpress) {
  const std::string long80(80, 'A');
  const struct {
    std::optional<std::string> value;
    std::string boardDir;
  } cases[] = {
      {std::nullopt, ""},         {"", ""},
      {"C:\\PCE", "C:\\PCE\\"},   {"C:\\PCE\\", "C:\\PCE\\"},
      {"/srv/bbs", "/srv/bbs\\"}, {long80, std::string(79, 'A')},
  };
  // A missing and an empty variable both give an empty directory. A backslash is added unless one
  // is there, even after forward slashes. Of 80 letters 79 remain, which leaves no room for the
  // backslash.
  for (const auto& c : cases) {
    config.environment.erase("PCEXPRESS");
    if (c.value) config.environment["PCEXPRESS"] = *c.value;
    BootDoor();
    EXPECT_EQ(Host().BoardDir.Str(), c.boardDir) << c.value.value_or("(unset)");
  }
}

TEST_F(HostFilesTest, WithoutPcexpressTheCurrentDirectoryHoldsTheFiles) {
  config.environment.erase("PCEXPRESS");
  BootDoor();
  // The file lies in the root, which SetUp made the current directory, not in BOARD. The door
  // opens it by its bare name, so the count below is looked up without Dos().
  std::ofstream(root + "/PCEDOOR.DA0", std::ios::binary) << DropFile(1, 30, 1, 0);
  door::ReadDropFile();
  EXPECT_TRUE(Core().dropFileRead);
  EXPECT_EQ(opens["PCEDOOR.DA0"], 1);
}

TEST_F(HostFilesTest, TheNodeNamesTheFiles) {
  MakeFile("PCEDOOR.DA0", DropFile(1, 10, 0, 1));
  MakeFile("PCEDOOR.DA3", DropFile(2, 33, 1, 0));
  MakeFile("EXPRESS.CF3", RandomBytes(Config::kSize, 3));
  // Node 0's file is there as a decoy with 10 minutes; an allowance of 33 can come only from node
  // 3's.
  Options().Node = 3;
  ReadBoth();
  EXPECT_TRUE(Core().dropFileRead);
  EXPECT_TRUE(Core().boardConfigRead);
  EXPECT_EQ(door::CallTime().TimeAllowance, 33);
  EXPECT_EQ(opens[Dos("PCEDOOR.DA3")], 1);
  EXPECT_EQ(opens[Dos("EXPRESS.CF3")], 1);
  EXPECT_EQ(opens.count(Dos("PCEDOOR.DA0")), 0u);
  EXPECT_EQ(openModes[Dos("PCEDOOR.DA3")], 0x22);
}

TEST_F(HostFilesTest, TheDropFileSetsTheCallsOptions) {
  const struct {
    uint8_t ansi, local;
    int16_t timeLeft;
  } cases[] = {{0, 0, 45}, {1, 0, 0}, {0x80, 1, -5}, {0xFF, 0xFF, 999}};
  for (const auto& c : cases) {
    BootDoor();
    // Switched off first, so that finding it on afterwards shows that the read did it.
    Options().TimeLimit = false;
    MakeFile("PCEDOOR.DA0", DropFile(7, c.timeLeft, c.ansi, c.local));
    // The clock starts at 10:00, and 83 minutes later it is 11:23. The start of the call is thus
    // the moment of the read, not of the boot.
    AdvanceMinutes(83);
    door::ReadDropFile();
    ASSERT_TRUE(Core().dropFileRead);
    EXPECT_EQ(Options().Ansi, c.ansi != 0);
    EXPECT_EQ(Options().LocalMode, c.local != 0);
    EXPECT_TRUE(Options().TimeLimit);
    EXPECT_EQ(door::CallTime().TimeAllowance, c.timeLeft);
    EXPECT_EQ(door::CallTime().start.hour, 11);
    EXPECT_EQ(door::CallTime().start.minute, 23);
  }
}

TEST_F(HostFilesTest, RecordsGoBackByteExact) {
  // Bytes past the first record belong to the board as well.
  const std::string drop = DropFile(11, 50, 1, 0) + RandomBytes(57, 12);
  const std::string board = RandomBytes(Config::kSize, 13);
  for (bool timeLimit : {true, false}) {
    BootDoor();
    MakeFile("PCEDOOR.DA0", drop);
    MakeFile("EXPRESS.CF0", board);
    ReadBoth();
    Options().TimeLimit = timeLimit;
    AdvanceMinutes(7);
    door::WriteBackHostFiles();
    // The whole file is compared, so the 57 bytes after the record must survive: the write-back
    // may neither cut the file nor touch them. With the limit on, 50 - 7 = 43 minutes go back;
    // with it off, the old 50 stay.
    EXPECT_EQ(HostBytes("PCEDOOR.DA0"), timeLimit ? WithTimeLeft(drop, 43) : drop);
    EXPECT_EQ(HostBytes("EXPRESS.CF0"), board);
    EXPECT_EQ(openModes[Dos("PCEDOOR.DA0")], 0x12);
    EXPECT_EQ(openModes[Dos("EXPRESS.CF0")], 0x12);
  }
}

TEST_F(HostFilesTest, TheMinutesLeftGoBackAtTheirValue) {
  MakeFile("PCEDOOR.DA0", DropFile(5, 10, 1, 0));
  door::ReadDropFile();
  AdvanceMinutes(12);  // past the allowance: the count goes below 0
  door::WriteBackHostFiles();
  // 10 - 12 = -2 is stored as the signed word 0xFFFE, not held at 0.
  EXPECT_EQ(HostBytes("PCEDOOR.DA0"), WithTimeLeft(DropFile(5, 10, 1, 0), -2));
}

TEST_F(HostFilesTest, WhatIsNotAWholeRecordCountsAsMissing) {
  const std::string whole = DropFile(21, 60, 1, 0);
  enum Kind { Empty, OneShort, Directory, Pipe, ReadOnly };
  const struct {
    Kind kind;
    const char* what;
  } cases[] = {{Empty, "empty"},
               {OneShort, "one byte short"},
               {Directory, "a directory"},
               {Pipe, "a named pipe"},
               {ReadOnly, "read-only"}};
  for (const auto& c : cases) {
    BootDoor();
    // The last round may have left a directory or a pipe under this name, which MakeFile could not
    // simply overwrite.
    std::filesystem::remove_all(HostPath("PCEDOOR.DA0"));
    const std::string path = HostPath("PCEDOOR.DA0");
    switch (c.kind) {
      case Empty:
        MakeFile("PCEDOOR.DA0", "");
        break;
      case OneShort:
        MakeFile("PCEDOOR.DA0", whole.substr(0, Drop::kSize - 1));
        break;
      case Directory:
        std::filesystem::create_directory(path);
        break;
      case Pipe:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
      // The record is whole here, but the read opens the file for writing too (0x22), which the
      // permission denies.
      case ReadOnly:
        MakeFile("PCEDOOR.DA0", whole);
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        break;
    }
    // A good configuration in each round shows that the two reads are independent, and that
    // without a drop file the call stays local even so.
    MakeFile("EXPRESS.CF0", RandomBytes(Config::kSize, 22));
    const std::string before = c.kind == OneShort ? whole.substr(0, Drop::kSize - 1) : "";
    ReadBoth();
    EXPECT_FALSE(Core().dropFileRead) << c.what;
    EXPECT_TRUE(Core().boardConfigRead) << c.what;
    EXPECT_FALSE(Options().Ansi) << c.what;
    EXPECT_TRUE(Options().LocalMode) << c.what;
    EXPECT_EQ(door::CallTime().TimeAllowance, 0) << c.what;
    AdvanceMinutes(3);
    door::WriteBackHostFiles();
    // The type is asked for without opening the file, since HostBytes could block on a pipe that
    // has no writer.
    const auto type = std::filesystem::symlink_status(path).type();
    switch (c.kind) {
      case Directory:
        EXPECT_EQ(type, std::filesystem::file_type::directory);
        break;
      case Pipe:
        EXPECT_EQ(type, std::filesystem::file_type::fifo);
        break;
      case ReadOnly:
        EXPECT_EQ(HostBytes("PCEDOOR.DA0"), whole);
        break;
      default:
        EXPECT_EQ(HostBytes("PCEDOOR.DA0"), before) << c.what;
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
}

// A short configuration must neither set a colour nor be written over; the drop file is read all
// the same.
TEST_F(HostFilesTest, AShortBoardConfigurationIsNotRead) {
  MakeFile("PCEDOOR.DA0", DropFile(1, 30, 1, 0));
  MakeFile("EXPRESS.CF0", RandomBytes(Config::kSize - 1, 2));
  ReadBoth();
  EXPECT_TRUE(Core().dropFileRead);
  EXPECT_FALSE(Core().boardConfigRead);
  for (uint8_t i = 1; i <= door::kPromptColorCount; ++i) EXPECT_TRUE(door::PromptColor(i).Empty());
  door::WriteBackHostFiles();
  EXPECT_EQ(HostBytes("EXPRESS.CF0"), RandomBytes(Config::kSize - 1, 2));
}

TEST_F(HostFilesTest, ANameTooLongForDosIsNoFile) {
  // BoardDir and PCEDOOR.DA0 make 80 characters; cut to 79 they would name
  // PCEDOOR.DA, a file of another purpose.
  const std::string dir(65, 'D');
  // The file under the cut name holds a whole record, so a door that cut the name would read it
  // and fail the test.
  std::filesystem::create_directories(root + "/" + dir);
  std::ofstream(root + "/" + dir + "/PCEDOOR.DA", std::ios::binary) << DropFile(1, 30, 1, 0);
  config.environment["PCEXPRESS"] = "D:\\" + dir;
  BootDoor();
  // "D:\" is 3 characters, the directory 65 and the closing backslash 1, which makes 69; the 11 of
  // the file name bring it to 80.
  ASSERT_EQ(Host().BoardDir.Length() + 11, 80u);
  door::ReadDropFile();
  EXPECT_FALSE(Core().dropFileRead);
}

TEST_F(HostFilesTest, OpensAreTriedTwentyOneTimes) {
  const std::string drop = DropFile(31, 20, 1, 0);
  const struct {
    int refused;
    bool read;
  } cases[] = {{0, true}, {1, true}, {20, true}, {21, false}, {40, false}};
  // One try and up to 20 more: with 20 refusals the 21st open succeeds, with 21 the door gives up,
  // and with 40 it stops at 21 opens as well.
  for (const auto& c : cases) {
    BootDoor();
    MakeFile("PCEDOOR.DA0", drop);
    refusals[Dos("PCEDOOR.DA0")] = c.refused;
    door::ReadDropFile();
    EXPECT_EQ(Core().dropFileRead, c.read) << c.refused;
    EXPECT_EQ(opens[Dos("PCEDOOR.DA0")], std::min(c.refused + 1, 21)) << c.refused;
  }
}

TEST_F(HostFilesTest, WriteBackIsTriedTwentyOneTimes) {
  const std::string drop = DropFile(41, 20, 1, 0);
  for (int refused : {20, 21}) {
    BootDoor();
    MakeFile("PCEDOOR.DA0", drop);
    door::ReadDropFile();
    AdvanceMinutes(5);
    // Drops the open made by the read, so that only the write-back's are counted. Both rounds then
    // come to 21, and the file's bytes tell success from failure: 20 - 5 = 15 minutes, or the old
    // record.
    opens.clear();
    refusals[Dos("PCEDOOR.DA0")] = refused;
    door::WriteBackHostFiles();
    EXPECT_EQ(opens[Dos("PCEDOOR.DA0")], 21) << refused;
    EXPECT_EQ(HostBytes("PCEDOOR.DA0"), refused < 21 ? WithTimeLeft(drop, 15) : drop) << refused;
    // The record carries the count even when it could not go back.
    EXPECT_EQ(Host().doorInfo.Get(door::DoorInfo::TimeLeft), 15);
  }
}

TEST_F(HostFilesTest, AFailedWriteBackIsARunTimeError) {
  MakeFile("PCEDOOR.DA0", DropFile(51, 20, 1, 0));
  door::ReadDropFile();
  // Set after the read. Opens still succeed and only the writes fail, with DOS error 5, which
  // becomes the exit code; a refused open, by contrast, is passed over silently.
  failWrites = true;
  const int code = rtl::RunProgram([] { door::WriteBackHostFiles(); });
  EXPECT_EQ(code, 5);
  // Tells a run-time error 5 from a plain Halt(5).
  EXPECT_TRUE(rtl::System().errorAddrSet);
}

TEST_F(HostFilesTest, PromptColorsComeFromTheBoardConfiguration) {
  std::string board = RandomBytes(Config::kSize, 61);
  // Neighbouring colours lie 11 bytes apart, a length byte and 10 characters; the last two stand
  // in a second group.
  const size_t at[] = {1920, 1931, 1942, 1953, 3662, 3673};
  for (size_t i = 0; i < 6; ++i) PutString(board, at[i], "\x1b[0;3" + std::to_string(i) + "m");
  board[1942] = static_cast<char>(200);  // a length past the field: cut at 10
  MakeFile("PCEDOOR.DA0", DropFile(1, 30, 1, 0));
  MakeFile("EXPRESS.CF0", board);
  ReadBoth();
  for (size_t i = 0; i < 6; ++i) {
    const std::string expected =
        i == 2 ? board.substr(1943, 10) : "\x1b[0;3" + std::to_string(i) + "m";
    EXPECT_EQ(door::PromptColor(static_cast<uint8_t>(i + 1)).Str(), expected) << i + 1;
  }
}

class ConferenceTest : public HostFilesTest {
 protected:
  // The function shares its name with the layout namespace. Name lookup before :: ignores
  // functions, so Conference::kSize still means the layout.
  static std::string Conference(const std::string& name, const std::string& path, uint8_t flag,
                                uint32_t seed) {
    std::string bytes = RandomBytes(Conference::kSize, seed);
    PutString(bytes, Conference::ConferenceName, name);
    PutString(bytes, Conference::MessageBasePath, path);
    bytes[Conference::MessageBaseFlag] = static_cast<char>(flag);
    return bytes;
  }
};

TEST_F(ConferenceTest, ReadsTheRecordOfTheConference) {
  const std::string long78 = "D:\\" + std::string(75, 'M');
  MakeFile("CONFER.CFG", Conference("Main", "D:\\MSG\\MAIN\\", 1, 1) +
                             Conference("Sysops", "D:\\MSG\\OPS\\", 0, 2) +
                             Conference("Files", "", 1, 3) + Conference("Long", long78, 1, 4));
  const struct {
    uint8_t n;
    const char* name;
    std::string messageBaseDir;
  } cases[] = {
      {0, "Main", "D:\\MSG\\MAIN\\MSGBASE\\"},
      {1, "Main", "D:\\MSG\\MAIN\\MSGBASE\\"},
      {2, "Sysops", "NODIR"},  // no message base
      {3, "Files", "NODIR"},   // no path
      {4, "Long", (long78 + "MSGBASE\\").substr(0, 79)},
  };
  // Records count from 1, and 0 gives the first one too. For the long path, 78 characters and the
  // 8 of "MSGBASE\" make 86; the cut at 79 keeps just the M.
  for (const auto& c : cases) {
    door::ReadConference(c.n);
    EXPECT_EQ(Host().conference.Get(door::ConferenceRecord::ConferenceName).Str(), c.name);
    EXPECT_EQ(Host().MessageBaseDir.Str(), c.messageBaseDir) << int(c.n);
  }
  EXPECT_EQ(openModes[Dos("CONFER.CFG")], 0x22);
}

TEST_F(ConferenceTest, WhatCannotBeReadLeavesTheRecord) {
  MakeFile("CONFER.CFG", Conference("Main", "D:\\MSG\\", 1, 1) +
                             Conference("Half", "D:\\H\\", 1, 2).substr(0, 400));
  door::ReadConference(1);
  // A copy, not a reference, so it still holds the first record when later reads are compared with
  // it.
  const door::ConferenceRecord main = Host().conference;
  const std::string main_dir = Host().MessageBaseDir.Str();

  // A number out of range changes nothing, not even the directory, whereas a failed read within
  // the range sets it to NODIR and keeps the old record.
  door::ReadConference(201);  // above 200: not even opened
  EXPECT_EQ(opens[Dos("CONFER.CFG")], 1);
  EXPECT_EQ(Host().MessageBaseDir.Str(), main_dir);

  for (uint8_t n : {2, 9, 200}) {  // a record cut short, records past the end
    door::ReadConference(n);
    EXPECT_TRUE(Host().conference == main) << int(n);
    EXPECT_EQ(Host().MessageBaseDir.Str(), "NODIR") << int(n);
  }

  std::filesystem::remove(HostPath("CONFER.CFG"));
  door::ReadConference(1);
  EXPECT_TRUE(Host().conference == main);
  EXPECT_EQ(Host().MessageBaseDir.Str(), "NODIR");
}

TEST_F(HostFilesTest, BoardStatsOnDemand) {
  EXPECT_FALSE(door::ReadBoardStats());
  std::string stats = RandomBytes(Stats::kSize, 71);
  // The total is a 32-bit value with its low word first: 0x5678, then 0x0012, reads as 0x125678.
  PutWord(stats, Stats::TotalCalls, 0x5678);
  PutWord(stats, Stats::TotalCalls + 2, 0x0012);
  PutWord(stats, Stats::TodayCalls, 345);
  MakeFile("BBS.DAT", stats.substr(0, Stats::kSize - 1));
  EXPECT_FALSE(door::ReadBoardStats());
  MakeFile("BBS.DAT", stats);
  ASSERT_TRUE(door::ReadBoardStats());
  EXPECT_EQ(Host().boardStats.Get(door::BoardStats::TotalCalls), 0x125678);
  EXPECT_EQ(Host().boardStats.Get(door::BoardStats::TodayCalls), 345);
  EXPECT_EQ(openModes[Dos("BBS.DAT")], 0x22);
  // 21 refusals use up every try; the read reports failure and the earlier figures stay in place.
  refusals[Dos("BBS.DAT")] = 21;
  EXPECT_FALSE(door::ReadBoardStats());
  EXPECT_EQ(Host().boardStats.Get(door::BoardStats::TodayCalls), 345);
}

}  // namespace
