#include "door/hotkeys.h"

#include <algorithm>

#include "console/textutil.h"
#include "door/display.h"
#include "door/dosshell.h"
#include "door/hostfiles.h"
#include "door/keys.h"
#include "door/output.h"
#include "door/statusbar.h"
#include "door/timelimit.h"
#include "door/watchdog.h"
#include "pc/trace_events.h"
#include "rtl/crt.h"
#include "rtl/system.h"
#include "serial/timers.h"

namespace door {

namespace {
HotKeyState hotKeys;

using A = HotKeyAction;
// Top to bottom, as the keys are compared.
constexpr HotKeyRow kHotKeys[] = {
    {Key::F1, Key::F10, false, A::StatusPage},      {Key::Ins, Key::Ins, true, A::ToggleVip},
    {Key::Del, Key::Del, true, A::ToggleKill},      {Key::Home, Key::Home, true, A::RingBell},
    {Key::End, Key::End, true, A::ToggleLines},     {Key::PgUp, Key::PgUp, true, A::LevelStep, 5},
    {Key::PgDn, Key::PgDn, true, A::LevelStep, -5}, {Key::Up, Key::Up, true, A::TimeStep, 1},
    {Key::Down, Key::Down, true, A::TimeStep, -1},  {Key::Right, Key::Right, true, A::TimeStep, 5},
    {Key::Left, Key::Left, true, A::TimeStep, -5},  {Key::AltC, Key::AltC, false, A::Chat},
    {Key::AltQ, Key::AltQ, false, A::ThrowOut},     {Key::AltH, Key::AltH, false, A::HangUp},
    {Key::AltG, Key::AltG, false, A::Garbage},      {Key::AltT, Key::AltT, false, A::TypeFile},
    {Key::AltS, Key::AltS, false, A::ClearScreen},  {Key::AltJ, Key::AltJ, false, A::DosShell},
    {Key::AltL, Key::AltL, false, A::Lockout},
};

constexpr uint8_t kBel = 7;
constexpr int kMaxLevel = 255;
constexpr int kMaxMinutes = 999;
constexpr uint16_t kClickHz = 200;
constexpr uint16_t kClickMs = 5;
constexpr uint16_t kSweepLowHz = 2000;
constexpr uint16_t kSweepHighHz = 4000;
constexpr uint32_t kGarbageMultiplier = 134775813;

// The millisecond delay is calibrated at its first use, for one to two ticks:
// done before the tone starts, so that the first click lasts its 5 ms.
void CalibrateBeforeSound() {
  if (!serial::Timers().calibrated) serial::CalibrateDelay();
}

void SweepSpeaker(uint16_t fromHz, uint16_t toHz) {
  CalibrateBeforeSound();
  const int step = fromHz < toHz ? 1 : -1;
  for (int hz = fromHz;; hz += step) {
    rtl::crt::Sound(static_cast<uint16_t>(hz));
    serial::DelayMs(1);
    if (hz == toHz) break;
  }
  rtl::crt::NoSound();
}

void ToggleVip() {
  DoorInfo& info = Host().doorInfo;
  const uint8_t vip = info.Get(DoorInfo::Vip) == 0 ? 1 : 0;
  info.Set(DoorInfo::Vip, vip);
  if (BarShowsPage(1)) PutVipMarker(vip != 0);
  SysopClick();
}

void ToggleKill() {
  DoorInfo& info = Host().doorInfo;
  if (info.Get(DoorInfo::KillUser) != 0) {
    info.Set(DoorInfo::KillUser, 0);
    SweepSpeaker(kSweepLowHz, kSweepHighHz);
  } else {
    info.Set(DoorInfo::KillUser, 1);
    SweepSpeaker(kSweepHighHz, kSweepLowHz);
  }
  if (BarShowsPage(2)) PutKillMarker(info.Get(DoorInfo::KillUser) != 0);
}

// Either key brings a level the drop file held above 255 into range: up
// clamps at 255, down wraps below 0 in 16 bits and so falls to 0 as well.
uint16_t SteppedLevel(uint16_t level, int step) {
  if (step > 0) return static_cast<uint16_t>(std::min(level + step, kMaxLevel));
  const uint16_t lowered = static_cast<uint16_t>(level + step);
  return lowered > kMaxLevel ? 0 : lowered;
}

void StepLevel(int step) {
  DoorInfo& info = Host().doorInfo;
  info.Set(DoorInfo::SecurityLevel, SteppedLevel(info.Get(DoorInfo::SecurityLevel), step));
  if (BarShowsPage(2)) PutLevelField(info.Get(DoorInfo::SecurityLevel));
  SysopClick();
}

void StepTime(int step) {
  int16_t& allowance = CallTime().TimeAllowance;
  // Each way clamps only its own end: an allowance above 999 from the drop
  // file goes down by the step.
  const int stepped = allowance + step;
  allowance =
      static_cast<int16_t>(step > 0 ? std::min(stepped, kMaxMinutes) : std::max(stepped, 0));
  // The field shows the minutes left, unclamped.
  if (BarShowsPage(2)) PutMinutesField(MinutesLeft());
  SysopClick();
}

// The caller is sent back to the board with the line up: no hang-up.
[[noreturn]] void ThrowOut() {
  SetPipeColors(15, 0);
  ClearScreen();
  SendLine(rtl::PString::Of(kBel));
  SendLine("The Sysop is throwing you out of the door!");
  SendLine("Standby as control returns to " + Host().boardConfig.Get(BoardConfig::BoardName));
  for (int n = 5; n >= 1; --n) {
    SendText(console::IntToText(n, 1) + " ");
    serial::DelayMs(200);
  }
  SendText("Poff!");
  rtl::Halt(1);
}

void SendGarbage() {
  const uint16_t count = GarbageRandom(15) + 8;
  for (uint16_t i = 0; i < count; ++i) {
    SendText(rtl::PString::Of(static_cast<uint8_t>(GarbageRandom(222) + 33)));
  }
}

// The level 0 reaches the drop file through the exit procedure.
[[noreturn]] void LockOut() {
  Host().doorInfo.Set(DoorInfo::SecurityLevel, 0);
  DisplayFile(Host().boardConfig.Get(BoardConfig::DisplayDir) + "LOCKOUT", false);
  HangUpAndExit();
}

// What the trace says a hot key does.
const char* ActionName(HotKeyAction action) {
  switch (action) {
    case A::StatusPage:
      return "status page";
    case A::ToggleVip:
      return "VIP";
    case A::ToggleKill:
      return "kill user";
    case A::RingBell:
      return "bell";
    case A::ToggleLines:
      return "screen lines";
    case A::LevelStep:
      return "security level";
    case A::TimeStep:
      return "time allowed";
    case A::Chat:
      return "chat";
    case A::ThrowOut:
      return "throw out";
    case A::HangUp:
      return "hang up";
    case A::Garbage:
      return "garbage";
    case A::TypeFile:
      return "type a file";
    case A::ClearScreen:
      return "clear screen";
    case A::DosShell:
      return "DOS shell";
    case A::Lockout:
      return "lock out";
  }
  return "?";
}

void Act(const HotKeyRow& row, uint8_t key) {
  switch (row.action) {
    case A::StatusPage:
      return ShowStatusPage(static_cast<uint8_t>(key - Key::F1 + 1));
    case A::ToggleVip:
      return ToggleVip();
    case A::ToggleKill:
      return ToggleKill();
    case A::RingBell:
      // Quiet mode takes the BEL out: then nothing happens.
      return SendText(rtl::PString::Of(kBel));
    case A::ToggleLines:
      return ToggleScreenLines();
    case A::LevelStep:
      return StepLevel(row.step);
    case A::TimeStep:
      return StepTime(row.step);
    case A::Chat:
      return ChatMode();
    case A::ThrowOut:
      ThrowOut();
    case A::HangUp:
      HangUpAndExit();
    case A::Garbage:
      return SendGarbage();
    case A::TypeFile:
      return PromptAndShowFile();
    case A::ClearScreen:
      return ClearScreen();
    case A::DosShell:
      return SysopShell();
    case A::Lockout:
      LockOut();
  }
}
}  // namespace

const HotKeyRow* FindHotKey(uint8_t key, bool shiftHeld) {
  for (const HotKeyRow& row : kHotKeys) {
    if (key < row.first || key > row.last) continue;
    return row.shift && !shiftHeld ? nullptr : &row;
  }
  return nullptr;
}

HotKeyState& HotKeys() {
  return hotKeys;
}

void StartHotKeys() {
  hotKeys = HotKeyState();
}

bool HandleSysopKey(uint8_t key) {
  const HotKeyRow* row = FindHotKey(key, console::ShiftPressed());
  if (!row) return false;
  pc::trace::Emit<pc::trace::Ev::HotKeyTaken>(key, ActionName(row->action));
  Act(*row, key);
  return true;
}

uint16_t GarbageRandom(uint16_t n) {
  uint32_t& seed = hotKeys.garbageSeed;
  seed = seed * kGarbageMultiplier + 1;
  return static_cast<uint16_t>((uint64_t{seed} * n) >> 32);
}

void SysopClick() {
  CalibrateBeforeSound();
  rtl::crt::Sound(kClickHz);
  serial::DelayMs(kClickMs);
  rtl::crt::NoSound();
}

}  // namespace door
