#include "console/textutil.h"
#include "door/display.h"
#include "door/hotkeys.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/statusbar.h"
#include "rtl/crt.h"

namespace door {

namespace {
constexpr uint8_t kLineChar = 196;
constexpr uint8_t kDot = 250;
constexpr size_t kNameMax = 76;
constexpr uint8_t kFirstNameByte = 32, kLastNameByte = 154;

// The name typed into the prompt's dots, straight from the keyboard: no
// watchdog, no port, no hot keys, no mapping of extended keys. An extended
// key's 0 is ignored and its scan code taken like any byte. Esc gives none.
rtl::PString ReadFileName() {
  rtl::PString name;
  uint8_t key;
  do {
    key = rtl::crt::ReadKey();
    if (key >= kFirstNameByte && key <= kLastNameByte) {
      if (name.Length() < kNameMax) {
        name.Append(key);
        rtl::crt::WriteChar(key);
      }
    } else if (key == Key::Backspace && !name.Empty()) {
      name.SetLength(name.Length() - 1);
      rtl::crt::Write(rtl::PString::Of(Key::Backspace) + static_cast<char>(kDot) +
                      static_cast<char>(Key::Backspace));
    }
  } while (key != Key::Enter && key != Key::Esc);
  return key == Key::Esc ? rtl::PString() : name;
}
}  // namespace

void PromptAndShowFile() {
  const StatusBarState& bar = StatusBar();
  DrawStatusBar(" " + console::CentreText("[ ^Enter path + filename to display or Esc to quit^ ]",
                                          80, static_cast<char>(kLineChar)),
                " [^" + rtl::PString::Of(kDot, kNameMax) + "^]");
  SaveScreenCursor();
  rtl::crt::TextColor(bar.BarHighlightColor);
  rtl::crt::TextBackground(bar.BarBackground);
  console::SetHardwareCursor(3, 2);  // the first dot
  const rtl::PString name = ReadFileName();
  RestoreScreenCursor();
  ShowStatusPage(bar.BarPage);
  // Only a file named exactly as typed, its extension included.
  if (console::FileExists(name)) {
    NewLine();
    DisplayFile(name, true);
  }
}

}  // namespace door
