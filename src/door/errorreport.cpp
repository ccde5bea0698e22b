/*
 * Shows a trapped run-time error on a cleared screen and then removes it from the run-time
 * system's state. The number and address are read from that state while the report is sent, so the
 * reset has to come last.
 */
#include "door/errorreport.h"

#include "console/textutil.h"
#include "door/errortext.h"
#include "door/output.h"
#include "rtl/system.h"
#include "serial/util.h"

namespace door {

namespace {
constexpr uint8_t kHorizontalLine = 196;

rtl::PString Rule(size_t count) {
  return rtl::PString::Of(kHorizontalLine, count);
}
}  // namespace

void RuntimeErrorLine(uint8_t number) {
  const rtl::ErrorAddress at = rtl::System().errorAddr;
  SendLine("  " + ErrorClass(number) + ": " + ErrorMessage(number) + " at " +
           serial::HexWord(at.segment) + ":" + serial::HexWord(at.offset));
}

void ReportRuntimeError() {
  // The cursor may have been hidden when the error struck.
  console::RestoreCursor();
  SetPipeColors(7, 0);
  ClearScreen();
  NewLine();
  NewLine();
  NewLine();
  SendLine("  * LiNTEL has trapped a runtime error.");
  NewLine();
  SendLine("  This is NOT a LiNTEL error, LiNTEL is just reporting the error so");
  SendLine("  you may inform the author of the error or take precautions not to");
  SendLine("  let an error in a door ruine your bbs.");
  NewLine();
  // The title is 21 characters wide, so 7 + 21 + 37 gives the same 65 columns as the closing rule.
  SendLine("  " + Rule(7) + "[ ERROR INFORMATION ]" + Rule(37));
  RuntimeErrorLine(static_cast<uint8_t>(rtl::System().exitCode));
  SendLine("  " + Rule(65));
  NewLine();
  rtl::SystemState& system = rtl::System();
  system.exitCode = 0;
  // DoorExitProc takes this flag as the sign that there is an error to report.
  system.errorAddrSet = false;
  system.errorAddr = rtl::ErrorAddress();
  NewLine();
}

}  // namespace door
