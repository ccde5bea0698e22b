// The sysop's hot keys: every key typed on the local keyboard is offered here
// before the door sees it. The caller's keys never are: hot keys exist only
// on the local keyboard.
#pragma once
#include <cstdint>

namespace door {

enum class HotKeyAction : uint8_t {
  StatusPage,
  ToggleVip,
  ToggleKill,
  RingBell,
  ToggleLines,
  LevelStep,
  TimeStep,
  Chat,
  ThrowOut,
  HangUp,
  Garbage,
  TypeFile,
  ClearScreen,
  DosShell,
  Lockout,
};

// A row of the hot-key table: the keys first..last, whether Shift must be
// held, the action and its step (level or minutes).
struct HotKeyRow {
  uint8_t first, last;
  bool shift;
  HotKeyAction action;
  int8_t step = 0;
};

// The row the key is meant for, compared top to bottom; none when the key
// matches no row, or its row wants Shift and Shift is not held.
const HotKeyRow* FindHotKey(uint8_t key, bool shiftHeld);

struct HotKeyState {
  uint32_t garbageSeed = 0;  // never taken from the clock
};
HotKeyState& HotKeys();
// Start-up routine: the garbage generator starts from seed 0.
void StartHotKeys();

// Acts on a local key that is a hot key and reports it consumed; some end
// the program. Shift is read from the BIOS flags as the key is handled.
bool HandleSysopKey(uint8_t key);

// Random(n) of the garbage: 0..n-1 from a 32-bit linear congruential generator.
uint16_t GarbageRandom(uint16_t n);
// A short tick on the speaker.
void SysopClick();
// The Alt-T prompt for a file name on the bar, then the file shown to the
// caller with paging. The prompt reads the local keyboard alone.
void PromptAndShowFile();
// Both sides type to each other, each in its chat colour, until an Esc.
void ChatMode();

}  // namespace door
