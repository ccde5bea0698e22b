// Placeholder until the clock lands: a frozen clock at noon.
#include "pc/clock.h"

namespace pc {
struct Clock::State { int64_t now = 0; bool isVirtual = true; };
Clock::Clock(Machine&, const ClockConfig& c) : state_(new State{0, c.virtualTime}) {}
int64_t Clock::NowUs() { return state_->now; }
bool Clock::IsVirtual() const { return state_->isVirtual; }
void Clock::Advance(int64_t us) { state_->now += us; }
void Clock::RefreshBiosTicks() {}
TimeOfDay Clock::Time() { return {12, 0, 0, 0}; }
CalendarDate Clock::Today() { return {2026, 12, 22, 2}; }
}  // namespace pc
