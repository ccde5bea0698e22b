#include "wall/runlog.h"

#include <string>

#include "console/textutil.h"
#include "door/core.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "pc/abi/dos.h"
#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "rtl/doscall.h"
#include "rtl/environ.h"
#include "rtl/hostquery.h"
#include "rtl/system.h"
#include "serial/port.h"
#include "wall/walllock.h"

namespace wall {

namespace {
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kFileExists = 80;
constexpr uint8_t kReadWriteDenyAll = pc::OpenMode::ReadWrite | pc::OpenMode::SharingDenyAll;

struct RunLogState {
  rtl::ExitProcedure savedExitProc = nullptr;
  rtl::PString ending;  // the wall's own end, when it came to one
  bool posted = false;
  rtl::PString text;
};
RunLogState state;

rtl::PString Digits(int value, uint8_t width) {
  rtl::PString s = console::IntToText(value, 0);
  while (s.Length() < width) s = "0" + s;
  return s;
}

// "YYYY-MM-DD HH:MM:SS" of the DOS clock.
rtl::PString Stamp() {
  pc::Regs date;
  date.SetAh(pc::DosFn::GetDate);
  pc::Intr(pc::kDosInt, date);
  pc::Regs time;
  time.SetAh(pc::DosFn::GetTime);
  pc::Intr(pc::kDosInt, time);
  return Digits(date.cx, 4) + "-" + Digits(date.Dh(), 2) + "-" + Digits(date.Dl(), 2) + " " +
         Digits(time.Ch(), 2) + ":" + Digits(time.Cl(), 2) + ":" + Digits(time.Dh(), 2);
}

// Appends under deny-all, so that nodes ending at once never mix their
// lines; a log that cannot be written costs the run nothing.
void Append(const rtl::PString& name, const std::string& line) {
  const std::string path = name.Str();
  uint16_t handle = 0;
  const uint16_t code = RetryWhileShared([&]() -> uint16_t {
    const uint16_t opened = rtl::DosOpen(path.c_str(), kReadWriteDenyAll, handle);
    if (opened != kFileNotFound) return opened;
    // Another node making it at the same moment: open the one it made.
    const uint16_t made = rtl::DosCreateNew(path.c_str(), handle);
    return made == kFileExists ? kSharingViolation : made;
  });
  if (code != 0) return;
  const std::string bytes = line + "\r\n";
  uint32_t position = 0, done = 0;
  if (rtl::DosSeek(handle, rtl::DosSeekFrom::End, 0, position) == 0) {
    rtl::DosWrite(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
  }
  rtl::DosClose(handle);
}

// What the caller, its terminal or the board wrote, between quotes: one run
// stays one line of the log, however hostile the text.
std::string Quoted(const rtl::PString& text) {
  return "\"" + rtl::LogText(text) + "\"";
}

// ", terminal xterm 80x24" of what the caller's terminal told the line;
// nothing where it told nothing.
std::string TerminalWords(const pc::CallerTerminal& terminal) {
  if (!terminal.Known()) return "";
  std::string words = ", terminal ";
  words +=
      terminal.type.empty() ? std::string("unknown") : rtl::LogText(rtl::PString(terminal.type));
  if (terminal.width != 0 || terminal.height != 0) {
    words += " " + console::IntToText(terminal.width, 0).Str() + "x" +
             console::IntToText(terminal.height, 0).Str();
  }
  return words;
}

// The line in the host's character set; its own words are ASCII.
std::string RunLogLine(uint8_t node, const rtl::PString& caller, const rtl::PString& ending,
                       int exitCode) {
  std::string line = Stamp().Str() + " node " + console::IntToText(node, 0).Str() + " " +
                     Quoted(caller) + " " +
                     (ending.Length() != 0 ? ending : rtl::PString("ended")).Str() +
                     ", exit code " + console::IntToText(exitCode, 0).Str();
  if (const serial::SerialPort* port = door::Run().port) {
    line += TerminalWords(rtl::CallerTerminalOn(port->ComNumber));
  }
  if (state.posted) line += ": " + Quoted(state.text);
  return line;
}

void RunLogExitProc() {
  rtl::SystemState& system = rtl::System();
  system.exitProc = state.savedExitProc;
  rtl::PString ending = state.ending;
  // The door core's report turns a run-time error into exit code 0.
  int exitCode = system.exitCode;
  if (system.errorAddrSet) {
    ending = "error " + console::IntToText(system.exitCode, 0);
    exitCode = 0;
  } else if (ending.Length() == 0) {
    ending = door::Core().ending;
  }
  // The board's own node number, which the drop file carries.
  const door::DoorInfo& info = door::Host().doorInfo;
  const bool dropFile = door::Core().dropFileRead;
  const rtl::PString caller =
      dropFile ? info.Get(door::DoorInfo::UserName) : rtl::PString("(local)");
  const uint8_t node = dropFile ? info.Get(door::DoorInfo::NodeNumber) : door::Options().Node;
  rtl::PString name = rtl::GetEnv(kRunLogVariable);
  if (name.Length() == 0) name = kDefaultRunLog;
  Append(name, RunLogLine(node, caller, ending, exitCode));
}
}  // namespace

void StartRunLog() {
  state = RunLogState();
}

void InstallRunLog() {
  state.savedExitProc = rtl::System().exitProc;
  rtl::System().exitProc = RunLogExitProc;
}

void LogPosted(const rtl::PString& text) {
  state.ending = "posted";
  state.posted = true;
  state.text = text;
}

void LogAnsweredNo() {
  state.ending = "answered no";
}

}  // namespace wall
