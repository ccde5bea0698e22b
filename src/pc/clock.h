// The machine's clock: machine time, the BIOS tick count and DOS time and
// date, from the host clock or from a virtual clock that moves when the door
// idles, and the BIOS event wait. int 1Ah (bios_clock.cpp) reads and sets it.
#pragma once
#include <cstdint>
#include <memory>

#include "pc/activity_line.h"
#include "pc/config.h"
#include "pc/memory.h"

namespace pc {

struct TimeOfDay {
  uint8_t hour, minute, second, hundredths;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};
struct CalendarDate {
  uint16_t year;
  uint8_t month, day, dayOfWeek;  // dayOfWeek 0 = Sunday
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

class Clock {
 public:
  // Its pins: the BIOS data area's time fields in memory, and the activity
  // line, pulsed when an event wait ends.
  Clock(Memory& memory, ActivityLine& activity, const ClockConfig& config);
  ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // Microseconds of machine time since boot; never goes back.
  int64_t NowUs();
  bool IsVirtual() const;
  // Moves a virtual clock on (the idle call does; tests may too). A host
  // clock follows the host and ignores this.
  void Advance(int64_t us);

  // Brings 0040:006C and the midnight flag 0040:0070 up to date. A live read:
  // a virtual clock moves on by a tiny quantum, so that a loop waiting for the
  // next tick ends.
  void RefreshBiosTicks();
  // The machine time at which a program that gave its time away must next
  // look at the time: the end of its event wait, which says when; else, for
  // a program that has read the time (the tick count, the time of day, the
  // date) and waits for it to move on, the first time after nowUs at which
  // its clock has run on by whole seconds since the last read. INT64_MAX
  // when nothing is due, and always without an event wait on a virtual
  // clock, which moves on by itself.
  int64_t WakeUs(int64_t nowUs) const;

  // int 15h 83h, the event wait: once intervalUs of the program's time have
  // passed, bit 7 of the byte at flag is set (a fast clock ends it sooner in
  // machine time). False, and nothing changed, while one is set already.
  bool StartEventWait(uint32_t intervalUs, FarPtr flag);
  void CancelEventWait();
  // Sets the flag of an event wait whose time has come, a change the
  // program may act on.
  void PostEventWait();
  // The same, at nowUs, the machine time just read.
  void PostEventWaitAt(int64_t nowUs);

  // Ticks since midnight, 0 .. 1573039 (about 18.2 a second).
  uint32_t Ticks();
  TimeOfDay Time();
  CalendarDate Today();

  // As int 1Ah 01h and DOS's set time and date: the clock runs on from there.
  void SetTicks(uint32_t ticks);
  // False (nothing changed) for an impossible time or date.
  bool SetTime(const TimeOfDay& time);
  bool SetDate(uint16_t year, uint8_t month, uint8_t day);

 private:
  void SetTimeOfDayUs(int64_t inDayUs);
  // Notes a read of the time by the program; the machine time it read.
  int64_t NoteRead();
  int64_t NextSecondUs(int64_t nowUs) const;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pc
