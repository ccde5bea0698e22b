/*
 * Runs one visit: start the door, load and draw the wall, ask one question, end through Halt.
 * StartWall must come before RunWall, since it empties the table that LoadWall fills and
 * ShowEntries prints. Either answer notes how the run ended, and the exit procedure that Halt sets
 * off logs it.
 */
#include "console/textutil.h"
#include "door/core.h"
#include "door/doorinit.h"
#include "door/keys.h"
#include "door/lineedit.h"
#include "door/options.h"
#include "door/output.h"
#include "door/statusbar.h"
#include "rtl/system.h"
#include "wall/runlog.h"
#include "wall/wall.h"

namespace wall {

namespace {
constexpr uint8_t kPromptRow = 23;
constexpr char kHeaderCredit[] = "bY: tHE sCRAWLeR tEAM.";  // 22 columns

WallState state;

void ShowEntries() {
  door::SetColor(3);
  for (const rtl::PString& entry : state.WallTable) door::SendLine("@X01| @X02" + entry + "    ");
}

uint8_t UpCase(uint8_t key) {
  return console::UpperCase(rtl::PString::Of(key))[0];
}
}  // namespace

WallState& Wall() {
  return state;
}

void StartWall() {
  state = WallState();
  StartRunLog();
}

void RunWall() {
  door::DoorInit();
  InstallRunLog();
  door::Core().KitBanner = MakeKitBanner();
  door::ShowStatusPage(9);
  door::ClearScreen();
  // The wall always sends colour, whatever the drop file or "-A" said.
  door::Options().Ansi = true;
  LoadWall();
  ShowLogo();
  ShowEntries();
  // Continues where the entries end: fifteen rows from row 6 leave the cursor on 21, so the box
  // closes on 22, above the prompt.
  DrawWallFrame();
  door::GotoXY(1, kPromptRow);
  door::SendText("@X07Hook up a oneliner? @X06(@X02y@X06/@X02N@X06)@X04:@X07");
  // A key other than y or Y counts as no.
  if (UpCase(door::GetKey()) == 'Y') {
    AddOneliner();
  } else {
    LogAnsweredNo();
  }
  rtl::Halt(door::ExitCode::Normal);
}

void AddOneliner() {
  door::SetColor(1);
  door::SendText("");
  rtl::PString entry;
  door::SetColor(1);
  door::ClearScreen();
  door::SendLine(BoxLine('.', '.'));
  door::SendLine(
      rtl::PString("| @X03Enter Your Oneliner.  @X05(@X07 @X @X02Codes Supported. @X05)  @X03") +
      kHeaderCredit + "       @X01|");
  door::SendLine(BoxLine('`', '\''));
  door::SetColor(5);
  door::SendText("@X01>");
  door::SendText("@X02 ");
  door::InputLine(entry, kNewEntryMax, false, false, ' ');
  // Saved before it is noted: a failed save ends the program here, so the log won't say posted.
  SaveWall(entry);
  LogPosted(entry);
  door::SetColor(1);
}

}  // namespace wall
