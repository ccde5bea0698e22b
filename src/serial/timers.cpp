#include "serial/timers.h"

#include "pc/abi/system.h"
#include "pc/abi/vectors.h"
#include "pc/cpu.h"
#include "rtl/dataseg.h"

namespace serial {

namespace {
TimerState state;

constexpr uint16_t kBiosSegment = 0x0040;
constexpr uint16_t kTickCountOffset = 0x006C;
constexpr uint16_t kSteadyByteOffset = 0x0000;  // does not change during a delay
constexpr uint32_t kCalibrationStart = 0xFFFFFFE4;
constexpr uint32_t kMsPerTick = 55;

// Counts down until the count borrows or the watched byte differs from
// value; every pass reads the live tick count, so each pass costs the same
// and interrupts are served meanwhile. Returns the remaining count.
uint32_t DelayLoop(uint32_t count, uint16_t watched, uint8_t value) {
  for (;;) {
    const uint8_t tick = pc::Peek(kBiosSegment, kTickCountOffset);
    const uint8_t seen = watched == kTickCountOffset ? tick : pc::Peek(kBiosSegment, watched);
    if (count-- == 0) return count;
    if (seen != value) return count;
  }
}
}  // namespace

TimerState& Timers() {
  return state;
}

void StartTimers() {
  state = TimerState();
}

int32_t SecondsToTicks(int32_t seconds) {
  return seconds * 1675 / 92;
}
int32_t TicksToSeconds(int32_t ticks) {
  return (ticks + 9) * 92 / 1675;
}

int32_t TicksForSeconds(int32_t seconds) {
  // TicksToSeconds(t) >= s exactly when (t + 9) * 92 >= s * 1675.
  const int32_t ticks = (seconds * 1675 + 91) / 92 - 9;
  return ticks > 0 ? ticks : 0;
}

int32_t TickCount() {
  return static_cast<int32_t>(pc::PeekD(kBiosSegment, kTickCountOffset));
}

void StartTimer(EventTimer& timer, int32_t ticks) {
  if (ticks > kTicksPerDay) ticks = kTicksPerDay;
  timer.StartTicks = TickCount();
  timer.ExpireTicks = timer.StartTicks + ticks;
}

void StartTimerSeconds(EventTimer& timer, int32_t seconds) {
  StartTimer(timer, SecondsToTicks(seconds));
}

bool TimerExpiredAt(const EventTimer& timer, int32_t now) {
  if (now > timer.ExpireTicks) return true;
  return now < timer.StartTicks && now + kTicksPerDay > timer.ExpireTicks;
}

int32_t ElapsedTicksAt(const EventTimer& timer, int32_t now) {
  return now >= timer.StartTicks ? now - timer.StartTicks : kTicksPerDay - timer.StartTicks + now;
}

bool TimerExpired(const EventTimer& timer) {
  return TimerExpiredAt(timer, TickCount());
}
int32_t ElapsedTicks(const EventTimer& timer) {
  return ElapsedTicksAt(timer, TickCount());
}
int32_t ElapsedSeconds(const EventTimer& timer) {
  return TicksToSeconds(ElapsedTicks(timer));
}

bool StartEventWait(uint32_t us) {
  pc::Regs r;
  r.SetAh(pc::SystemFn::EventWait);
  r.SetAl(pc::SystemFn::EventWaitSet);
  r.cx = static_cast<uint16_t>(us >> 16);
  r.dx = static_cast<uint16_t>(us);
  // The BIOS sets bit 7 of the byte at the end; nothing here looks at it.
  rtl::DataAt(rtl::DataArea::EventWaitFlag)[0] = 0;
  r.es = rtl::DataSegment();
  r.bx = rtl::DataArea::EventWaitFlag;
  r.SetCarry(true);  // left so by a BIOS without the call
  pc::Intr(pc::kSystemInt, r);
  return !r.Carry();
}

void CancelEventWait() {
  pc::Regs r;
  r.SetAh(pc::SystemFn::EventWait);
  r.SetAl(pc::SystemFn::EventWaitCancel);
  pc::Intr(pc::kSystemInt, r);
}

void DelayTicks(int32_t ticks) {
  if (ticks <= 0) return;
  EventTimer timer;
  StartTimer(timer, ticks);
  while (!TimerExpired(timer)) {
  }
}

TimerState DelayCalibration(uint32_t passesPerTick) {
  TimerState t;
  // Computed in 32 bits: a fast machine needs more than a 16-bit count per
  // millisecond, so the millisecond is made of several runs.
  const uint32_t perMs = passesPerTick / kMsPerTick;
  t.roundsPerMs = static_cast<uint16_t>(perMs / 0x10000 + 1);
  const uint32_t loops = perMs / t.roundsPerMs;
  t.LoopsPerMs = static_cast<uint16_t>(loops ? loops : 1);
  return t;
}

void CalibrateDelay() {
  const uint8_t first = pc::Peek(kBiosSegment, kTickCountOffset);
  while (pc::Peek(kBiosSegment, kTickCountOffset) == first) {
  }
  const uint8_t edge = pc::Peek(kBiosSegment, kTickCountOffset);
  const uint32_t remaining = DelayLoop(kCalibrationStart, kTickCountOffset, edge);
  // The passes run in one tick, plus the 27 the start count leaves out.
  state = DelayCalibration(~remaining);
  state.calibrated = true;
}

void DelayMs(uint16_t ms) {
  if (ms == 0) return;
  if (!state.calibrated) CalibrateDelay();
  const uint8_t steady = pc::Peek(kBiosSegment, kSteadyByteOffset);
  for (uint32_t i = 0; i < ms; ++i) {
    for (uint16_t r = 0; r < state.roundsPerMs; ++r) {
      DelayLoop(state.LoopsPerMs, kSteadyByteOffset, steady);
    }
  }
}

}  // namespace serial
