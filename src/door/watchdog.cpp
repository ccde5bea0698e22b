#include "door/watchdog.h"

#include <algorithm>

#include "console/textutil.h"
#include "door/core.h"
#include "door/display.h"
#include "door/doorinit.h"
#include "door/hostfiles.h"
#include "door/options.h"
#include "door/output.h"
#include "door/timelimit.h"
#include "modem/modem.h"
#include "rtl/files.h"
#include "rtl/system.h"

namespace door {

namespace {
constexpr uint8_t kEsc = 27;
constexpr uint8_t kBel = 7;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kBlack = 0;
constexpr int64_t kUsPerTick = 54'926;  // rounded up, so that the tick has come
constexpr int64_t kUsPerSecond = 1'000'000;
constexpr int64_t kUsPerHundredth = 10'000;
constexpr int64_t kSecondsPerMinute = 60;

WatchdogState watchdog;

rtl::PString Decimal(int32_t value) {
  return console::IntToText(value, 0);
}

// A warning on the line above the cursor, from the cursor's column, with
// the cursor put back where it was (down one line, left by the length).
void SendWarning(const rtl::PString& message) {
  const rtl::PString csi = rtl::PString::Of(kEsc) + "[";
  SendText(csi + "1A");
  SendText(rtl::PString::Of(kBel, 2));
  SendText(message + csi + "1B" + csi + Decimal(static_cast<int32_t>(message.Length())) + "D");
}

void SendInactivityWarning() {
  SendWarning("Warning: Inactivity timeout in " +
              Decimal(kInactivityTimeoutSeconds - kInactivityWarningSeconds) + " sec.");
}

[[noreturn]] void EndForTimeLimit() {
  Core().ending = "time up";
  SetPipeColors(kLightGrey, kBlack);
  NewLine();
  SendText("Your time limit has expired, please call back tomorrow.");
  HangUpAndExit();
}

// The board or the system stops the door while nothing watches a carrier:
// the exit procedure runs as at every end, the code tells the signal.
[[noreturn]] void EndForSignal(int signal) {
  const int code = ExitCode::SignalBase + signal;
  Core().ending = "signal " + Decimal(signal);
  rtl::WriteLn(rtl::Output(), "Ended by signal " + Decimal(signal) + ", exiting with error level " +
                                  Decimal(code) + ".");
  rtl::Halt(code);
}

[[noreturn]] void EndForInactivity() {
  Core().ending = "timeout";
  DisplayFile(Host().boardConfig.Get(BoardConfig::DisplayDir) + "TIMEOUT", false);
  NewLine();
  // The line's own colour code must be translated; nothing turns this off again.
  Options().PipeCodes = true;
  SendText("|07LiNTEL: Inactivity occured at " + console::TimeText('E'));
  SendText(" on " + console::DateText('L') + ".");
  HangUpAndExit();
}
}  // namespace

WatchdogState& Watchdog() {
  return watchdog;
}

void StartWatchdog() {
  watchdog = WatchdogState();
}

WatchdogPass DecideWatchdog(int32_t elapsedSeconds, bool inactivityWarned, bool timeLimit,
                            int16_t minutesLeft, bool twoMinuteWarned) {
  WatchdogPass pass;
  pass.inactivityWarning = elapsedSeconds >= kInactivityWarningSeconds && !inactivityWarned;
  if (timeLimit) {
    pass.twoMinuteWarning = minutesLeft == kTimeWarningMinutes && !twoMinuteWarned;
    // Only exactly 0: a time left that jumped below it does not end the call.
    pass.timeExpired = !pass.twoMinuteWarning && minutesLeft == 0;
  }
  pass.inactivityTimeout = !pass.timeExpired && elapsedSeconds >= kInactivityTimeoutSeconds;
  return pass;
}

void StartKeyWait() {
  serial::StartTimerSeconds(watchdog.inactivity, kInactivityTimeoutSeconds);
  watchdog.inactivityWarned = false;
}

void CheckCarrier() {
  if (CarrierLost()) EndForLostCarrier();
  if (const int signal = rtl::EndSignal()) {
    // With the carrier watched the hang-up is a lost carrier, whichever the
    // door notices first; otherwise nothing else would end the run.
    if (Options().CarrierCheck) EndForLostCarrier();
    EndForSignal(signal);
  }
}

void RunWatchdogChecks() {
  const bool timeLimit = Options().TimeLimit;
  const WatchdogPass pass =
      DecideWatchdog(serial::ElapsedSeconds(watchdog.inactivity), watchdog.inactivityWarned,
                     timeLimit, timeLimit ? MinutesLeft() : 0, watchdog.twoMinuteWarned);
  if (pass.inactivityWarning) {
    watchdog.inactivityWarned = true;
    SendInactivityWarning();
  }
  if (pass.twoMinuteWarning) {
    watchdog.twoMinuteWarned = true;
    SendWarning("Warning: Less then 2 minutes remaining for this call.");
  }
  if (pass.timeExpired) EndForTimeLimit();
  if (pass.inactivityTimeout) EndForInactivity();
}

uint32_t WatchdogWaitUs() {
  const int32_t mark =
      watchdog.inactivityWarned ? kInactivityTimeoutSeconds : kInactivityWarningSeconds;
  const int32_t ticks = serial::TicksForSeconds(mark) - serial::ElapsedTicks(watchdog.inactivity);
  int64_t us = std::max(ticks, 0) * kUsPerTick;
  if (Options().TimeLimit) {
    // The DOS time is behind the clock by less than a hundredth: this is not early.
    const DosTime now = GetDosTime();
    us = std::min(
        us, (kSecondsPerMinute - now.second) * kUsPerSecond - now.hundredths * kUsPerHundredth);
  }
  return static_cast<uint32_t>(us);
}

void HangUpAndExit() {
  // DTR only: no escape and no hang-up command go to the modem.
  if (!Options().LocalMode && Run().modem != nullptr) modem::HangUp(*Run().modem, 0, true);
  rtl::Halt(ExitCode::Normal);
}

}  // namespace door
