// A whole door run on a board: DoorInit reads the node's host files between
// the switch passes, and every end of the program writes them back.
#include <string>

#include "board_fixture.h"
#include "door/doorinit.h"
#include "door/switches.h"
#include "support/board_layout.h"

namespace {

namespace Drop = layout::Drop;
namespace Config = layout::Config;

using door::Core;
using door::Options;

// drop and board keep the bytes as they were put on disk, so a test can compare the files with
// them after the run.
class DoorRunTest : public BoardTest {
 protected:
  // A remote ANSI caller on node 3, COM1, with 40 minutes.
  void MakeBoard(bool withConfig = true) {
    // A fixed seed gives the same bytes in every run, and the random filling makes a change to a
    // field other than the minutes show up in the comparison.
    drop = RandomBytes(Drop::kSize, 3);
    PutWord(drop, Drop::TimeLeft, 40);
    drop[Drop::AnsiCaller] = 1;
    drop[Drop::LocalCall] = 0;
    drop[Drop::ComPort] = 1;
    drop[Drop::CommDriver] = 0;  // the UART driver
    MakeFile("PCEDOOR.DA3", drop);
    board = RandomBytes(Config::kSize, 4);
    PutString(board, 1920, "\x1b[0;32m");
    if (withConfig) MakeFile("EXPRESS.CF3", board);
  }
  // A run of the door with the command line; body runs after DoorInit.
  int RunDoor(const std::string& tail, void (*body)()) {
    // The tail has to be in config before BootDoor, which boots the machine from it and clears the
    // open counts of the round before.
    config.commandTail = tail;
    BootDoor();
    return rtl::RunProgram([body] {
      door::DoorInit();
      body();
    });
  }
  // Built from the bytes kept in memory, not from the disk: 40 minutes less the 6 of a run gives
  // 34.
  std::string DropWithTimeLeft(int16_t minutes) const {
    std::string bytes = drop;
    PutWord(bytes, Drop::TimeLeft, static_cast<uint16_t>(minutes));
    return bytes;
  }

  std::string drop, board;
};

TEST_F(DoorRunTest, EveryEndWritesBothRecordsBackWithTheMinutesLeft) {
  MakeBoard();
  const struct {
    const char* what;
    void (*body)();
    int exitCode;
  } ends[] = {
      {"normal end", [] { AdvanceMinutes(6); }, 0},
      {"lost carrier",
       [] {
         AdvanceMinutes(6);
         rtl::Halt(99);
       },
       99},
      {"run-time error",
       [] {
         AdvanceMinutes(6);
         rtl::RunError(201);
       },
       0},
  };
  for (const auto& end : ends) {
    // The round before left 34 minutes in the file; without a fresh copy the next one would end at
    // 28.
    MakeFile("PCEDOOR.DA3", drop);
    EXPECT_EQ(RunDoor("-N:3", end.body), end.exitCode) << end.what;
    EXPECT_TRUE(Core().dropFileRead) << end.what;
    EXPECT_EQ(HostBytes("PCEDOOR.DA3"), DropWithTimeLeft(34)) << end.what;
    EXPECT_EQ(HostBytes("EXPRESS.CF3"), board) << end.what;
    // The map keeps the mode of the last open, here the write-back's: 0x12 is read and write,
    // denying all others. The read before it used another mode.
    EXPECT_EQ(openModes[Dos("PCEDOOR.DA3")], 0x12) << end.what;
    EXPECT_EQ(rtl::Files().fileMode, 2) << end.what;
  }
}

TEST_F(DoorRunTest, TheTimeLimitSwitchLeavesTheMinutesAsTheyWere) {
  MakeBoard();
  EXPECT_EQ(RunDoor("-N:3 -T", [] { AdvanceMinutes(6); }), 0);
  EXPECT_FALSE(Options().TimeLimit);
  EXPECT_EQ(HostBytes("PCEDOOR.DA3"), drop);
}

TEST_F(DoorRunTest, TheBoardsFilesSetTheRun) {
  MakeBoard();
  EXPECT_EQ(RunDoor("-N:3", [] {}), 0);
  EXPECT_TRUE(Options().Ansi);
  EXPECT_FALSE(Options().LocalMode);
  EXPECT_EQ(door::PromptColor(1).Str(), "\x1b[0;32m");
  EXPECT_EQ(opens[Dos("PCEDOOR.DA3")], 2);  // read, then written back
}

TEST_F(DoorRunTest, WithoutTheBoardConfigurationTheCallIsLocal) {
  MakeBoard(false);
  EXPECT_EQ(RunDoor("-N:3", [] { AdvanceMinutes(1); }), 0);
  EXPECT_TRUE(Core().dropFileRead);
  EXPECT_TRUE(Options().LocalMode);
  EXPECT_FALSE(Options().CarrierCheck);
  EXPECT_EQ(door::PromptColor(1).Str(), "\x1b[0;37m");
  // The drop file still goes back without the configuration, 40 - 1 = 39, and the write-back must
  // not create the absent EXPRESS.CF3.
  EXPECT_EQ(HostBytes("PCEDOOR.DA3"), DropWithTimeLeft(39));
  EXPECT_FALSE(std::filesystem::exists(HostPath("EXPRESS.CF3")));
}

TEST_F(DoorRunTest, AnotherNodesFilesAreLeftAlone) {
  MakeBoard();
  EXPECT_EQ(RunDoor("-N:4", [] { AdvanceMinutes(2); }), 0);
  EXPECT_FALSE(Core().dropFileRead);
  EXPECT_TRUE(Options().LocalMode);
  EXPECT_EQ(HostBytes("PCEDOOR.DA3"), drop);
  // count() asks without adding an entry, as operator[] would.
  EXPECT_EQ(opens.count(Dos("PCEDOOR.DA3")), 0u);
}

}  // namespace
