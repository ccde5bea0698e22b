// Tick timers on the BIOS tick count (about 18.2 a second, back to 0 at
// midnight), and busy waits in ticks and in calibrated milliseconds.
#pragma once
#include <cstdint>

namespace serial {

constexpr int32_t kTicksPerDay = 1573040;

struct EventTimer {
  int32_t StartTicks = 0;
  int32_t ExpireTicks = 0;  // start plus duration, not wrapped
};

struct TimerState {
  bool calibrated = false;
  uint16_t LoopsPerMs = 1;
  // Delay-loop runs of LoopsPerMs per millisecond: more than one on a machine
  // too fast for a 16-bit count.
  uint16_t roundsPerMs = 1;
};
TimerState& Timers();

// Start-up routine. The millisecond delay is calibrated at its first use:
// the calibration watches the tick count for one to two ticks (55 to 110 ms),
// which a caller would otherwise wait through before seeing anything.
void StartTimers();

int32_t SecondsToTicks(int32_t seconds);
int32_t TicksToSeconds(int32_t ticks);
// The fewest ticks that TicksToSeconds counts as seconds.
int32_t TicksForSeconds(int32_t seconds);
int32_t TickCount();

void StartTimer(EventTimer& timer, int32_t ticks);
void StartTimerSeconds(EventTimer& timer, int32_t seconds);
bool TimerExpired(const EventTimer& timer);
int32_t ElapsedTicks(const EventTimer& timer);
int32_t ElapsedSeconds(const EventTimer& timer);
// The same decisions for a given tick count.
bool TimerExpiredAt(const EventTimer& timer, int32_t now);
int32_t ElapsedTicksAt(const EventTimer& timer, int32_t now);

// The BIOS event wait: the machine learns that the program needs its time
// again after us microseconds, so that a time slice given away meanwhile
// lasts until then at the latest. False when one is set already.
bool StartEventWait(uint32_t us);
void CancelEventWait();

void DelayTicks(int32_t ticks);
void DelayMs(uint16_t ms);
void CalibrateDelay();
// Loops per millisecond from the passes counted in one tick: the 16-bit count
// and the runs of it that make up a millisecond.
TimerState DelayCalibration(uint32_t passesPerTick);

}  // namespace serial
