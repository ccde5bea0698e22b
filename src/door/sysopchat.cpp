#include "door/core.h"
#include "door/display.h"
#include "door/hostfiles.h"
#include "door/hotkeys.h"
#include "door/keys.h"
#include "door/output.h"

namespace door {

namespace {
const rtl::PString kCursorLeftBlank = "\x1b[1D ";

void ShowChatScreen(const char* name) {
  DisplayFile(Host().boardConfig.Get(BoardConfig::DisplayDir) + name, false);
}
}  // namespace

void ChatMode() {
  ShowChatScreen("CHATSTART");
  uint8_t key;
  do {
    // The hot keys stay live: a second Alt-C chats inside this one.
    key = GetKey();
    if (key == Key::Backspace) {
      SendText(kCursorLeftBlank);
    } else if (key == Key::Enter) {
      NewLine();
    }
    // The key itself follows in the colour of the side that typed it; so does the Esc.
    SendText(PromptColor(LastKeyRemote() ? kChatColor2 : kChatColor1) + static_cast<char>(key));
  } while (key != Key::Esc);
  ShowChatScreen("CHATEND");
}

}  // namespace door
