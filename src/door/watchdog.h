// The checks the key wait runs in every pass: a lost carrier, inactivity (a
// warning after two minutes without a key, the end of the call after three)
// and the call's time limit (a warning at two minutes left, the end at 0).
// Nothing here runs while the door sends output. HangUpAndExit is the common
// way out that drops the line and ends the program.
#pragma once
#include <cstdint>

#include "serial/timers.h"

namespace door {

constexpr int32_t kInactivityWarningSeconds = 120;
constexpr int32_t kInactivityTimeoutSeconds = 180;
constexpr int16_t kTimeWarningMinutes = 2;

struct WatchdogState {
  serial::EventTimer inactivity;  // restarted at every start of a key wait
  bool inactivityWarned = false;  // in this key wait
  bool twoMinuteWarned = false;   // in this run: the warning comes once
};
WatchdogState& Watchdog();
// Start-up routine of the door core's part: the two-minute warning not given.
void StartWatchdog();

// What the checks of one pass do, in their order; the expiry ends the
// program, so a timeout never follows it.
struct WatchdogPass {
  bool inactivityWarning = false;
  bool twoMinuteWarning = false;
  bool timeExpired = false;
  bool inactivityTimeout = false;
  friend bool operator==(const WatchdogPass&, const WatchdogPass&) = default;
};
// From the seconds of this key wait, the marks, the time-limit switch and
// the minutes left (not looked at with the time limit off).
WatchdogPass DecideWatchdog(int32_t elapsedSeconds, bool inactivityWarned, bool timeLimit,
                            int16_t minutesLeft, bool twoMinuteWarned);

// The start of a key wait: the inactivity timer starts, its warning mark clears.
void StartKeyWait();
// In remote mode with carrier checking: "No carrier..." on the local screen
// only and exit code 99 when the caller is gone.
void CheckCarrier();
// The warnings, the time limit and the inactivity timeout; the expiry and the
// timeout end the program.
void RunWatchdogChecks();
// Microseconds until those checks can next act: the next inactivity mark,
// or with a time limit the next minute of the clock, whichever comes first.
// Until then nothing but a key, a byte or the line needs the door.
uint32_t WatchdogWaitUs();

// Not in local mode the line is dropped by DTR; then the program ends with 0.
[[noreturn]] void HangUpAndExit();

}  // namespace door
