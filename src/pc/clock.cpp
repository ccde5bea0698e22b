// The BIOS time of day, after the IBM PC AT Technical Reference: the tick
// count at 0040:006C advanced by channel 0 of the 8254 at 1193182 / 65536 Hz
// (about 18.2 ticks a second, 1573040 to the day), the midnight flag at
// 0040:0070 set when the count wraps (int 1Ah 00h reports it once), and the
// event wait of int 15h 83h. The timer chip itself
// and the RTC's CMOS are not modelled: the time comes from the host or from
// a virtual clock.
#include "pc/clock.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "pc/abi/bda.h"

namespace pc {

namespace {

constexpr int64_t kUsPerSecond = 1'000'000;
constexpr int64_t kUsPerDay = 86'400 * kUsPerSecond;
// What a live read of a virtual clock costs: small against a tick (about
// 54,925 us), so a loop that waits for the next tick ends after some
// thousands of reads. Reads that cost nothing would let such a loop, which
// never idles, spin for ever on a clock that stands still.
constexpr int64_t kLiveReadQuantumUs = 10;

constexpr uint32_t kTickCount = bda::At(bda::TickCount);
constexpr uint32_t kMidnightFlag = bda::At(bda::MidnightFlag);
constexpr int64_t kNoEventWait = INT64_MAX;

namespace EventWaitBits {
constexpr uint8_t Set = 0x01;     // 0040:00A0 while the wait runs
constexpr uint8_t Posted = 0x80;  // in 0040:00A0 and the program's byte
}  // namespace EventWaitBits

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

int64_t DayNumber(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  return sys_days{
      year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}}
      .time_since_epoch()
      .count();
}

// Microseconds since midnight of a time of day counted from day 0.
int64_t InDay(int64_t todUs) {
  return todUs - FloorDiv(todUs, kUsPerDay) * kUsPerDay;
}

uint32_t TicksOf(int64_t inDayUs) {
  return static_cast<uint32_t>(inDayUs * bda::kTicksPerDay / kUsPerDay);
}

}  // namespace

// The time of day is counted in microseconds from midnight of day 0: it is
// todBaseUs + machine time x speed. Day 0 is the calendar day dayZero.
struct Clock::State {
  Memory& memory;
  ActivityLine& activity;
  bool isVirtual;
  int64_t speed;
  std::chrono::steady_clock::time_point hostBoot;
  int64_t virtualUs = 0;
  int64_t todBaseUs = 0;
  int64_t dayZero = 0;      // days since 1970-01-01
  int64_t lastDay = 0;      // day index at the last refresh of the BIOS fields
  uint32_t lastTicks = 0;   // the tick count last stored at 0040:006C
  int64_t lastReadUs = -1;  // the machine time the program last read the time
  int64_t eventEndUs = kNoEventWait;
  uint32_t eventFlag = 0;  // the linear address of the program's byte

  int64_t TimeOfDayUs(int64_t nowUs) const {
    // A wide product: a fast clock running for long must not overflow.
    return todBaseUs + static_cast<int64_t>(static_cast<__int128>(nowUs) * speed);
  }
};

Clock::Clock(Memory& memory, ActivityLine& activity, const ClockConfig& config)
    : state_(new State{memory, activity, config.virtualTime, config.speed ? config.speed : 1,
                       std::chrono::steady_clock::now()}) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  state_->dayZero = DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  if (config.startSecond) {
    state_->todBaseUs = int64_t{*config.startSecond} * kUsPerSecond;
  } else {
    state_->todBaseUs = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * kUsPerSecond +
                        now.tv_nsec / 1000;
  }
  state_->lastTicks = Ticks();
  memory.Write32(kTickCount, state_->lastTicks);
  memory.Write8(kMidnightFlag, 0);
}

Clock::~Clock() = default;

int64_t Clock::NowUs() {
  if (state_->isVirtual) return state_->virtualUs;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               state_->hostBoot)
      .count();
}

bool Clock::IsVirtual() const {
  return state_->isVirtual;
}

void Clock::Advance(int64_t us) {
  if (state_->isVirtual && us > 0) state_->virtualUs += us;
}

uint32_t Clock::Ticks() {
  return TicksOf(InDay(state_->TimeOfDayUs(NowUs())));
}

int64_t Clock::NextSecondUs(int64_t nowUs) const {
  const State& st = *state_;
  if (st.lastReadUs < 0) return INT64_MAX;
  const int64_t second = std::max<int64_t>(1, kUsPerSecond / st.speed);
  const int64_t passed = std::max<int64_t>(0, nowUs - st.lastReadUs) / second;
  return st.lastReadUs + (passed + 1) * second;
}

int64_t Clock::WakeUs(int64_t nowUs) const {
  const State& st = *state_;
  if (st.eventEndUs != kNoEventWait) return st.eventEndUs;
  return st.isVirtual ? INT64_MAX : NextSecondUs(nowUs);
}

bool Clock::StartEventWait(uint32_t intervalUs, FarPtr flag) {
  State& st = *state_;
  if (st.eventEndUs != kNoEventWait) return false;
  st.eventEndUs = NowUs() + intervalUs / st.speed;
  st.eventFlag = flag.Linear();
  // Where an AT BIOS keeps it: the byte's address, the count, the state.
  Memory& mem = st.memory;
  mem.Write16(bda::At(bda::EventWaitFlag), flag.offset);
  mem.Write16(bda::At(bda::EventWaitFlag + 2), flag.segment);
  mem.Write32(bda::At(bda::EventWaitCount), intervalUs);
  mem.Write8(bda::At(bda::EventWaitState), EventWaitBits::Set);
  return true;
}

void Clock::CancelEventWait() {
  State& st = *state_;
  st.eventEndUs = kNoEventWait;
  st.memory.Write8(bda::At(bda::EventWaitState), 0);
}

void Clock::PostEventWait() {
  if (state_->eventEndUs != kNoEventWait) PostEventWaitAt(NowUs());
}

void Clock::PostEventWaitAt(int64_t nowUs) {
  State& st = *state_;
  if (st.eventEndUs == kNoEventWait || nowUs < st.eventEndUs) return;
  st.eventEndUs = kNoEventWait;
  Memory& mem = st.memory;
  mem.Write8(st.eventFlag, mem.Read8(st.eventFlag) | EventWaitBits::Posted);
  mem.Write32(bda::At(bda::EventWaitCount), 0);
  mem.Write8(bda::At(bda::EventWaitState), EventWaitBits::Posted);
  st.activity.Changed();
}

int64_t Clock::NoteRead() {
  State& st = *state_;
  if (st.isVirtual) st.virtualUs += kLiveReadQuantumUs;
  // One look at the host clock serves the whole read.
  const int64_t now = NowUs();
  st.lastReadUs = now;
  // A program that watches the time sees its event wait end with it.
  PostEventWaitAt(now);
  return now;
}

void Clock::RefreshBiosTicks() {
  State& st = *state_;
  int64_t now = NoteRead();
  Memory& mem = st.memory;
  // A program that wrote the count itself has set the clock, as on the
  // real timer interrupt, which counts on from whatever is there.
  const uint32_t stored = mem.Read32(kTickCount);
  if (stored != st.lastTicks) {
    SetTicks(stored % bda::kTicksPerDay);
    now = NowUs();  // the clock was set after that read
  }
  const int64_t tod = st.TimeOfDayUs(now);
  const int64_t day = FloorDiv(tod, kUsPerDay);
  if (day > st.lastDay) mem.Write8(kMidnightFlag, 1);
  st.lastDay = day;
  st.lastTicks = TicksOf(InDay(tod));
  mem.Write32(kTickCount, st.lastTicks);
}

TimeOfDay Clock::Time() {
  const int64_t hundredths = InDay(state_->TimeOfDayUs(NoteRead())) / 10'000;
  const int64_t seconds = hundredths / 100;
  return {static_cast<uint8_t>(seconds / 3600), static_cast<uint8_t>(seconds / 60 % 60),
          static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(hundredths % 100)};
}

CalendarDate Clock::Today() {
  using namespace std::chrono;
  const int64_t days = state_->dayZero + FloorDiv(state_->TimeOfDayUs(NoteRead()), kUsPerDay);
  const sys_days date{std::chrono::days{days}};
  const year_month_day ymd{date};
  return {static_cast<uint16_t>(static_cast<int>(ymd.year())),
          static_cast<uint8_t>(static_cast<unsigned>(ymd.month())),
          static_cast<uint8_t>(static_cast<unsigned>(ymd.day())),
          static_cast<uint8_t>(weekday{date}.c_encoding())};
}

void Clock::SetTimeOfDayUs(int64_t inDayUs) {
  State& st = *state_;
  const int64_t now = NowUs();
  const int64_t day = FloorDiv(st.TimeOfDayUs(now), kUsPerDay);
  st.todBaseUs += day * kUsPerDay + inDayUs - st.TimeOfDayUs(now);
  st.lastTicks = TicksOf(inDayUs);
  st.memory.Write32(kTickCount, st.lastTicks);
}

void Clock::SetTicks(uint32_t ticks) {
  ticks %= bda::kTicksPerDay;
  // The first microsecond of that tick, rounded up so that it maps back to it.
  SetTimeOfDayUs((int64_t{ticks} * kUsPerDay + bda::kTicksPerDay - 1) / bda::kTicksPerDay);
}

bool Clock::SetTime(const TimeOfDay& t) {
  if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.hundredths > 99) return false;
  SetTimeOfDayUs(((t.hour * 60 + t.minute) * 60 + t.second) * kUsPerSecond + t.hundredths * 10'000);
  return true;
}

bool Clock::SetDate(uint16_t year, uint8_t month, uint8_t day) {
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                                        std::chrono::day{day}};
  if (!ymd.ok()) return false;
  State& st = *state_;
  st.dayZero = DayNumber(year, month, day) - FloorDiv(st.TimeOfDayUs(NowUs()), kUsPerDay);
  return true;
}

}  // namespace pc
