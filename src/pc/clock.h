// The machine's clock: machine time, the BIOS tick count and DOS time and
// date, from the host clock or from a virtual clock that moves when the door
// idles. int 1Ah lives here.
#pragma once
#include <cstdint>

#include "pc/config.h"

namespace pc {

class Machine;

struct TimeOfDay {
  uint8_t hour, minute, second, hundredths;
};
struct CalendarDate {
  uint16_t year;
  uint8_t month, day, dayOfWeek;  // dayOfWeek 0 = Sunday
};

class Clock {
 public:
  Clock(Machine& machine, const ClockConfig& config);

  // Microseconds of machine time since boot; never goes back.
  int64_t NowUs();
  bool IsVirtual() const;
  // Moves a virtual clock on (the idle call does; tests may too).
  void Advance(int64_t us);

  // Brings 0040:006C and the midnight flag 0040:0070 up to date.
  void RefreshBiosTicks();
  TimeOfDay Time();
  CalendarDate Today();

 private:
  struct State;
  State* state_;
};

}  // namespace pc
