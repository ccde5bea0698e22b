// The door core's state for the whole run: the banner, what the start-up
// saved for the exit, the host-file flags and the prompt colours.
#pragma once
#include <array>
#include <cstdint>

#include "rtl/pstring.h"
#include "rtl/system.h"

namespace door {

constexpr size_t kPromptColorMax = 10;
// Prompt colours 1..4 (pipe codes 51..54, "@X" codes 91..94), then the chat
// colours 1 and 2.
constexpr size_t kPromptColorCount = 6;
constexpr uint8_t kChatColor1 = 5;
constexpr uint8_t kChatColor2 = 6;

struct DoorCore {
  rtl::PString KitBanner;
  rtl::ExitProcedure savedExitProc = nullptr;
  uint8_t savedTextAttr = 0x07;
  uint16_t savedVideoMode = 3;
  bool monochrome = false;
  bool dropFileRead = false;
  bool boardConfigRead = false;
  std::array<rtl::PString, kPromptColorCount> PromptColors;
  // How the run ends where the door core ends it ("lost carrier",
  // "timeout", "time up", "signal 15"), for the program's run log.
  rtl::PString ending;
  // Called by DoorInit once it knows the screen (monochrome) and the host
  // files; installed by the sysop's half.
  void (*initHook)() = nullptr;
};
DoorCore& Core();

// Start-up routine of the door core.
void StartDoorCore();

// Prompt or chat colour 1..6, as stored (at most 10 characters).
const rtl::PString& PromptColor(uint8_t index);
void SetPromptColor(uint8_t index, const rtl::PString& sequence);

}  // namespace door
