#include "door/timelimit.h"

#include "pc/abi/dos.h"
#include "pc/abi/vectors.h"
#include "pc/cpu.h"

namespace door {

namespace {
constexpr uint8_t kLastHour = 23;
constexpr int kMinutesPerHour = 60;

CallTimeState callTime;
}  // namespace

CallTimeState& CallTime() {
  return callTime;
}

void StartCallTime() {
  callTime = CallTimeState();
}

DosTime GetDosTime() {
  pc::Regs r;
  r.SetAh(pc::DosFn::GetTime);
  pc::Intr(pc::kDosInt, r);
  return DosTime{static_cast<uint8_t>(r.cx >> 8), static_cast<uint8_t>(r.cx),
                 static_cast<uint8_t>(r.dx >> 8), static_cast<uint8_t>(r.dx)};
}

int16_t MinutesLeftAt(int16_t allowance, DosTime start, uint8_t hour, uint8_t minute) {
  int h = hour;
  // Start 23:50, allowance 30, now 0:05: h becomes 24, so 30 + 50 - 5 - 60 leaves 15 minutes.
  if (start.hour == kLastHour && h == 0) h = kLastHour + 1;
  const int left = allowance + start.minute - minute - (h - start.hour) * kMinutesPerHour;
  return static_cast<int16_t>(left);
}

int16_t MinutesLeft() {
  const DosTime now = GetDosTime();
  return MinutesLeftAt(callTime.TimeAllowance, callTime.start, now.hour, now.minute);
}

}  // namespace door
