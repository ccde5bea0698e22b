/*
 * Runs small door programs under the run-time library and checks what DoorInit sets up and what
 * its exit handling restores or reports. RunDoor installs ProbeExit, calls DoorInit and then the
 * test's body, and returns the program's exit code. Bodies and exit procedures are plain functions
 * without captures, so they share data with the tests through probe, errorSite and errorNumber. A
 * machine must be booted and the subsystems started before each RunDoor.
 */
#include "door/doorinit.h"

#include <string>
#include <vector>

#include "console/textutil.h"
#include "door/core.h"
#include "door/errortext.h"
#include "door/options.h"
#include "door/startup.h"
#include "door/statusbar.h"
#include "pc/video.h"
#include "rtl/crt.h"
#include "rtl/files.h"
#include "rtl/site.h"
#include "rtl/system.h"
#include "serial/util.h"
#include "support/fixture.h"

namespace {

const std::string kEsc = "\x1b";

// What an exit procedure installed before DoorInit saw when it ran.
struct Probe {
  bool ran = false;
  // This and errorSet start at values no test expects, so a probe that never ran cannot pass for
  // one that did.
  int exitCode = -1;
  bool errorSet = true;
  rtl::ExitProcedure previous = nullptr;
} probe;

void ProbeExit() {
  // The previous procedure goes back first, so the exit chain continues after this one. Exit
  // procedures run last installed first, so DoorInit's own has already acted and the values read
  // below are those it left.
  rtl::System().exitProc = probe.previous;
  probe.ran = true;
  probe.exitCode = rtl::System().exitCode;
  probe.errorSet = rtl::System().errorAddrSet;
}

class DoorInitTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    door::StartSubsystems();
    probe = Probe();
  }
  // Runs a body after DoorInit, with ProbeExit installed before it.
  static int RunDoor(void (*body)()) {
    // The order matters: DoorInit must find ProbeExit installed to link it behind its own exit
    // procedure.
    return rtl::RunProgram([body] {
      probe.previous = rtl::System().exitProc;
      rtl::System().exitProc = ProbeExit;
      door::DoorInit();
      body();
    });
  }
  static std::string Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(pc::TheMachine().Vid().CharAt(row, c));
    // Trailing blanks are cut. On a blank row the search gives npos, and npos + 1 wraps to 0, so
    // the result is empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  static bool ScreenHas(const std::string& text) {
    for (int r = 0; r < 25; ++r) {
      if (Row(r).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(DoorInitTest, WithoutHostFilesTheDoorRunsLocalWithDefaultColours) {
  // Set to the opposite of the expected result, so the test sees DoorInit change it.
  door::Options().LocalMode = false;  // as a drop file would have said
  EXPECT_EQ(RunDoor([] {}), 0);
  EXPECT_TRUE(door::Options().LocalMode);
  EXPECT_FALSE(door::Options().CarrierCheck);
  const std::string expected[] = {kEsc + "[0;37m", kEsc + "[0;1;34m", kEsc + "[0;1;37m",
                                  kEsc + "[0;34m", kEsc + "[0;1;33m", kEsc + "[0;1;36m"};
  for (uint8_t i = 1; i <= door::kPromptColorCount; ++i) {
    EXPECT_EQ(door::PromptColor(i).Str(), expected[i - 1]) << int(i);
  }
  const door::StatusBarState& bar = door::StatusBar();
  EXPECT_EQ(bar.BarTextColor, 0);
  EXPECT_EQ(bar.BarHighlightColor, 4);
  EXPECT_EQ(bar.BarBackground, 15);
}

TEST_F(DoorInitTest, MonochromeAdapterGivesMonochromeStatusColours) {
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.video = pc::VideoAdapter::Mono;
  Boot(config);
  // The new machine replaces the one SetUp booted, so the subsystems have to be started again on
  // it.
  door::StartSubsystems();
  EXPECT_EQ(RunDoor([] {}), 0);
  EXPECT_TRUE(door::Core().monochrome);
  EXPECT_EQ(door::StatusBar().BarTextColor, 0);
  EXPECT_EQ(door::StatusBar().BarHighlightColor, 0);
  EXPECT_EQ(door::StatusBar().BarBackground, 15);
}

TEST_F(DoorInitTest, ExitRestoresScreenOpenModeAndCursorAndTheChainGoesOn) {
  // The colour is set before the run because DoorInit has to record it; the body then changes the
  // rows, colour, open mode and cursor, so each check below needs a real restore.
  rtl::crt::Crt().textAttr = 0x1E;
  EXPECT_EQ(RunDoor([] {
              rtl::crt::TextMode(rtl::crt::CO80 + rtl::crt::Font8x8);
              rtl::crt::Crt().textAttr = 0x4F;
              rtl::Files().fileMode = 0x12;
              console::HideCursor();
              rtl::Halt(7);
            }),
            7);
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.exitCode, 7);
  EXPECT_EQ(rtl::crt::ScreenRows(), 25);
  EXPECT_EQ(rtl::crt::Crt().textAttr, 0x1E);
  // 2 is read and write access without sharing bits, the run-time library's usual open mode.
  EXPECT_EQ(rtl::Files().fileMode, 2);
  const pc::CursorState cursor = pc::TheMachine().Vid().Cursor();
  EXPECT_EQ(cursor.startLine, 6);
  EXPECT_EQ(cursor.endLine, 7);
}

TEST_F(DoorInitTest, NormalEndShowsNoReport) {
  EXPECT_EQ(RunDoor([] { rtl::Halt(0); }), 0);
  EXPECT_FALSE(ScreenHas("runtime error"));
}

// The report of a run-time error at a known site.
rtl::Site errorSite;
uint8_t errorNumber;
void FailAtKnownSite() {
  // The site is stored as well as passed on, so the test can work out the same address that the
  // report prints.
  errorSite = rtl::Site::current();
  rtl::RunError(errorNumber, errorSite);
}

TEST_F(DoorInitTest, RunTimeErrorIsReportedAndBecomesExitCodeZero) {
  const struct {
    uint8_t number;
    const char* text;
  } cases[] = {
      {101, "I/O ERROR: Disk write error"}, {103, "I/O ERROR: File not open"},
      {2, "DOS ERROR: File not found"},     {0, "UNKNOWN ERROR: Unkown."},
      {201, "FATAL ERROR: Range check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.number));
    // Each case boots its own machine, so the report begins on an empty screen and its rows can be
    // checked by number.
    SetUp();
    errorNumber = c.number;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunDoor(FailAtKnownSite), 0);
    // The run-time system adds no message of its own.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(probe.ran);
    EXPECT_EQ(probe.exitCode, 0);
    // The error address has been cleared by the time the older procedure runs, so the run-time
    // system sees a normal end and prints nothing.
    EXPECT_FALSE(probe.errorSet);
    const rtl::ErrorAddress at = rtl::AddressOf(errorSite);
    const std::string line = std::string("  ") + c.text + " at " +
                             serial::HexWord(at.segment).Str() + ":" +
                             serial::HexWord(at.offset).Str();
    // The heading on row 9 has the same width: 7 line characters, 21 of title and 37 more make 65.
    const std::string rule(65, '\xC4');
    // The report by rows: three empty rows, then its lines.
    EXPECT_EQ(Row(0), "");
    EXPECT_EQ(Row(2), "");
    EXPECT_EQ(Row(3), "  * LiNTEL has trapped a runtime error.");
    EXPECT_EQ(Row(4), "");
    EXPECT_EQ(Row(5), "  This is NOT a LiNTEL error, LiNTEL is just reporting the error so");
    EXPECT_EQ(Row(6), "  you may inform the author of the error or take precautions not to");
    EXPECT_EQ(Row(7), "  let an error in a door ruine your bbs.");
    EXPECT_EQ(Row(9),
              "  " + std::string(7, '\xC4') + "[ ERROR INFORMATION ]" + std::string(37, '\xC4'));
    EXPECT_EQ(Row(10), line);
    EXPECT_EQ(Row(11), "  " + rule);
    // Column 2 holds the star after two spaces; 0x07 is light grey on black.
    EXPECT_EQ(pc::TheMachine().Vid().AttrAt(3, 2), 0x07);
    pc::PowerOff();
  }
}

}  // namespace
