#include "door/display.h"

#include "console/sharedtext.h"
#include "console/textutil.h"
#include "door/hostfiles.h"
#include "door/keys.h"
#include "door/options.h"
#include "door/output.h"
#include "rtl/files.h"

namespace door {

namespace {
const rtl::PString kMorePrompt = "More [Y/n] >";

// A node writing the file holds it with a mode that forbids this open for a
// moment: the open is tried again at once, with no pause.
bool OpenForReading(console::SharedTextFile& file) {
  rtl::IoCheckingOff off;
  for (int attempt = 0; attempt < kDisplayOpenAttempts; ++attempt) {
    rtl::Reset(file);
    if (rtl::IOResult() == 0) return true;
  }
  return false;
}

// The More prompt after a screenful: true when the caller answered "n".
bool CallerStops() {
  SaveCursorPosition();
  SendText(kMorePrompt);
  if (UpperCaseKey(GetKey()) == 'N') return true;
  // The prompt stays: the next screenful is written over it.
  RestoreCursorPosition();
  return false;
}
}  // namespace

std::optional<rtl::PString> DisplayName(const rtl::PString& name, bool ansi, FileTest exists) {
  if (exists(name)) return name;
  const rtl::PString ansiName = name + ".ANS", plainName = name + ".ASC";
  if (ansi && exists(ansiName)) return ansiName;
  if (exists(plainName)) return plainName;
  return std::nullopt;
}

bool MorePromptDue(uint8_t linesCounted, uint16_t screenLines, bool paged) {
  return paged && linesCounted >= static_cast<uint16_t>(screenLines - 1);
}

void DisplayFile(const rtl::PString& name, bool paged) {
  const std::optional<rtl::PString> shown =
      DisplayName(name.Copy(0, kDisplayNameMax), Options().Ansi, console::FileExists);
  if (shown) ShowTextFile(*shown, paged);
}

void ShowTextFile(const rtl::PString& name, bool paged) {
  console::SharedTextFile file;
  console::AssignSharedText(file, name.Copy(0, kDisplayNameMax), true, true);
  if (!OpenForReading(file)) return;
  const uint16_t screenLines = Host().doorInfo.Get(DoorInfo::ScreenLines);
  uint8_t linesCounted = 0;
  // The next output or key wait reports a lost carrier: the display only stops.
  while (!rtl::Eof(file) && !CarrierLost()) {
    uint8_t ch = 0;
    rtl::Read(file, ch);
    SendText(rtl::PString::Of(ch));
    if (!rtl::Eoln(file)) continue;
    // A line with text ends in the door's own CR LF, whatever the file has.
    rtl::PString rest;
    rtl::ReadLn(file, rest, 0);
    NewLine();
    ++linesCounted;
    if (!MorePromptDue(linesCounted, screenLines, paged)) continue;
    if (CallerStops()) {
      NewLine();
      rtl::Close(file);
      DiscardAll();
      return;
    }
    linesCounted = 0;
  }
  rtl::Close(file);
}

}  // namespace door
