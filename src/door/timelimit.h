// The caller's time for this call: the allowance in minutes from the drop
// file, counted from the time of day the run started, and the minutes left.
#pragma once
#include <cstdint>

namespace door {

struct DosTime {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct CallTimeState {
  int16_t TimeAllowance = 0;  // minutes, from the start of the run
  DosTime start;              // taken when the drop file was read; 0:00 without one
};
CallTimeState& CallTime();
// Start-up routine: no allowance, the start at midnight.
void StartCallTime();

// The DOS clock (int 21h, get time).
DosTime GetDosTime();

// The minutes left at hour:minute by the clock's minute boundaries crossed
// since the start, in 16-bit arithmetic. Hour 0 counts as 24 only for a run
// that started in hour 23: the one wrap past midnight that is taken.
int16_t MinutesLeftAt(int16_t allowance, DosTime start, uint8_t hour, uint8_t minute);
// The same at the DOS clock's present time.
int16_t MinutesLeft();

}  // namespace door
