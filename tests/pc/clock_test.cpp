/*
 * Checks that the tick count, the time of day and the date all follow one machine clock, whether
 * that clock is virtual or runs with the host's. Most tests boot a machine at a chosen second,
 * move time on with Advance or Idle, and compare the clock's own answers with what a program reads
 * from the BIOS data area or gets from int 1Ah. The clock is looked up through the current machine
 * at each use, so a test may boot again and carry on.
 */
#include "pc/clock.h"

#include <stdlib.h>

#include <chrono>
#include <thread>

#include "pc/abi/bda.h"
#include "pc/cpu.h"
#include "support/fixture.h"

namespace {

using pc::Regs;

class ClockTest : public MachineTest {
 protected:
  pc::Clock& Clk() { return pc::TheMachine().Clk(); }
  // speed scales only the time of day; NowUs keeps counting unscaled machine time.
  pc::Machine& BootAt(uint32_t second, uint32_t speed = 1, bool virtualTime = true) {
    auto config = pc::MachineConfig::ForTests();
    config.clock.startSecond = second;
    config.clock.speed = speed;
    config.clock.virtualTime = virtualTime;
    return Boot(config);
  }
  // Reads as a program does, through the BIOS data area, and so checks that the count there is
  // brought up to date by the read itself.
  static uint32_t BiosTicks() { return pc::PeekD(0x40, pc::bda::TickCount); }
  static Regs Int1A(uint8_t ah, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.SetAh(ah);
    r.cx = cx;
    r.dx = dx;
    pc::Intr(0x1A, r);
    return r;
  }
  // Counting in sys_days carries over the ends of months and years: 1999-12-31 gives 2000-01-01.
  // c_encoding numbers Sunday as 0, so that Saturday is 6.
  static pc::CalendarDate NextDay(pc::CalendarDate d) {
    using namespace std::chrono;
    const sys_days next = sys_days{year{d.year} / month{d.month} / day{d.day}} + days{1};
    const year_month_day ymd{next};
    return {static_cast<uint16_t>(int(ymd.year())), static_cast<uint8_t>(unsigned(ymd.month())),
            static_cast<uint8_t>(unsigned(ymd.day())),
            static_cast<uint8_t>(weekday{next}.c_encoding())};
  }
};

TEST_F(ClockTest, TicksFollowTheTimeOfDay) {
  struct Case {
    uint32_t second;
    uint32_t ticks;  // seconds x 1573040 / 86400, rounded down
  };
  // A second is about 18.2 ticks: 86399 seconds come to 1573021.8, which is rounded down to
  // 1573021.
  const Case cases[] = {{0, 0}, {1, 18}, {12 * 3600, 786520}, {86399, 1573021}};
  for (const Case& c : cases) {
    BootAt(c.second);
    EXPECT_EQ(Clk().Ticks(), c.ticks) << c.second;
    EXPECT_EQ(BiosTicks(), c.ticks) << c.second;
    const pc::TimeOfDay t = Clk().Time();
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, c.second);
  }
}

TEST_F(ClockTest, MidnightWrapsTheTicksSetsTheFlagAndMovesTheDate) {
  BootAt(86399);
  const pc::CalendarDate before = Clk().Today();
  EXPECT_EQ(pc::Peek(0x40, pc::bda::MidnightFlag), 0);
  // Two seconds on from 23:59:59 is 00:00:01, which is 18 ticks into the new day and hence below
  // 19.
  Clk().Advance(2'000'000);
  const uint32_t ticks = BiosTicks();
  EXPECT_LT(ticks, 19u);
  EXPECT_EQ(pc::Peek(0x40, pc::bda::MidnightFlag), 1);
  EXPECT_EQ(Clk().Today(), NextDay(before));
  const pc::TimeOfDay t = Clk().Time();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 1);

  // int 1Ah 00h hands the flag over once and clears it.
  Regs r = Int1A(0x00);
  EXPECT_EQ(r.Al(), 1);
  EXPECT_EQ(uint32_t{r.cx} << 16 | r.dx, BiosTicks());
  r = Int1A(0x00);
  EXPECT_EQ(r.Al(), 0);
  EXPECT_EQ(pc::Peek(0x40, pc::bda::MidnightFlag), 0);
}

TEST_F(ClockTest, VirtualClockMovesOnlyWhenTheDoorIdles) {
  pc::Machine& m = pc::TheMachine();
  const int64_t start = Clk().NowUs();
  Regs r;
  pc::Intr(0x21, r);
  pc::PortIn(0x3F8);
  pc::Poke(0xB800, 0, 'x');
  EXPECT_EQ(Clk().NowUs(), start);
  m.Idle();
  EXPECT_GT(Clk().NowUs(), start);
  // Three minutes of waiting pass in a blink.
  const uint32_t ticks = BiosTicks();
  while (Clk().NowUs() - start < 180'000'000) m.Idle();
  // 180 seconds are 3277 ticks. The margin covers the rounding of both readings and a last idle
  // step that runs past the three minutes.
  EXPECT_NEAR(BiosTicks() - ticks, 180 * 1573040 / 86400, 2);
}

TEST_F(ClockTest, BusyLoopOnTheTickCountEnds) {
  // As a delay calibration waits for the next tick edge.
  const uint8_t first = pc::Peek(0x40, pc::bda::TickCount);
  // The bound turns a clock that stands still into a failed test instead of an endless loop.
  long reads = 0;
  while (pc::Peek(0x40, pc::bda::TickCount) == first && reads < 10'000'000) ++reads;
  EXPECT_NE(pc::Peek(0x40, pc::bda::TickCount), first);
  // Reads move the virtual clock on, but in small steps: a program that counts its reads per tick
  // must get a useful number.
  EXPECT_GT(reads, 100);
}

TEST_F(ClockTest, SpeedRunsTheTimeOfDayFaster) {
  BootAt(10 * 3600, 60);
  Clk().Advance(1'000'000);  // one second of machine time: a minute of the day
  EXPECT_EQ(Clk().NowUs(), 1'000'000);
  const pc::TimeOfDay t = Clk().Time();
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 1);
  EXPECT_EQ(t.second, 0);
}

TEST_F(ClockTest, HostClockFromTheEnvironment) {
  setenv("DOORPC_CLOCK", "start=23:59:58,speed=100", 1);
  pc::MachineConfig config = pc::MachineConfig::FromHost(0, nullptr);
  // Removed as soon as it has been read, so that no later test picks it up.
  unsetenv("DOORPC_CLOCK");
  // The host's settings could choose a terminal or open serial lines; the test needs only the
  // clock from them.
  config.console = pc::ConsoleKind::Headless;
  for (auto& line : config.com) line = "none";
  Boot(config);
  ASSERT_FALSE(Clk().IsVirtual());
  const pc::CalendarDate today = Clk().Today();
  // Midnight is two seconds of the day away, which at speed 100 is 20 ms of host time.
  EXPECT_EQ(Clk().Time().hour, 23);
  // 30 ms of host time are 3 s of the day: midnight has passed.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(Clk().Time().hour, 0);
  EXPECT_EQ(Clk().Today(), NextDay(today));
  EXPECT_EQ(pc::Peek(0x40, pc::bda::MidnightFlag), 1);
  const int64_t a = Clk().NowUs();
  EXPECT_GE(a, 30'000);
  EXPECT_GE(Clk().NowUs(), a);
}

TEST_F(ClockTest, SettingTheClock) {
  // int 1Ah 01h: the count runs on from the value set.
  Int1A(0x01, 0x0001, 0x0000);
  EXPECT_EQ(BiosTicks(), 0x10000u);
  const pc::TimeOfDay t = Clk().Time();  // 65536 ticks: 3599.6 s
  EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 3599);

  // A program that writes the count itself sets the clock too.
  pc::PokeD(0x40, pc::bda::TickCount, 1000);
  EXPECT_EQ(BiosTicks(), 1000u);
  Clk().Advance(1'000'000);
  // One second adds 18.2 ticks to the 1000 written, and rounding may shift the result by one.
  EXPECT_NEAR(BiosTicks(), 1018, 1);

  const pc::CalendarDate today = Clk().Today();
  ASSERT_TRUE(Clk().SetTime({23, 59, 59, 50}));
  EXPECT_EQ(Clk().Today(), today);  // the date stays
  EXPECT_FALSE(Clk().SetTime({24, 0, 0, 0}));
  EXPECT_FALSE(Clk().SetDate(2023, 2, 29));
  ASSERT_TRUE(Clk().SetDate(1999, 12, 31));
  EXPECT_EQ(Clk().Today(), (pc::CalendarDate{1999, 12, 31, 5}));
  Clk().Advance(1'000'000);
  // Midnight is crossed from the 23:59:59 set above, so the refused SetTime and SetDate left the
  // clock alone. The weekday moves from 5 to 6.
  EXPECT_EQ(Clk().Today(), (pc::CalendarDate{2000, 1, 1, 6}));
}

TEST_F(ClockTest, RealTimeClockInBcd) {
  ASSERT_TRUE(Clk().SetDate(2024, 2, 29));
  ASSERT_TRUE(Clk().SetTime({9, 45, 37, 0}));
  Regs r = Int1A(0x02);
  EXPECT_FALSE(r.Carry());
  // Each decimal digit fills four bits: 9:45 is 0x0945, where plain binary would give 0x092D.
  EXPECT_EQ(r.cx, 0x0945);
  EXPECT_EQ(r.Dh(), 0x37);
  r = Int1A(0x04);
  EXPECT_FALSE(r.Carry());
  EXPECT_EQ(r.cx, 0x2024);
  EXPECT_EQ(r.dx, 0x0229);

  struct SetCase {
    uint8_t ah;
    uint16_t cx, dx;
    bool ok;
  };
  // 0x2400 is proper BCD but no hour of the day, while 0x1A00 and month 0x0A hold a digit that BCD
  // does not have. 2023 has no 29 February.
  const SetCase cases[] = {
      {0x03, 0x2359, 0x0000, true}, {0x03, 0x2400, 0x0000, false}, {0x03, 0x1A00, 0x0000, false},
      {0x05, 0x1999, 0x1231, true}, {0x05, 0x2023, 0x0229, false}, {0x05, 0x2024, 0x0A01, false},
  };
  for (const SetCase& c : cases) {
    const pc::TimeOfDay timeBefore = Clk().Time();
    const pc::CalendarDate dateBefore = Clk().Today();
    r = Int1A(c.ah, c.cx, c.dx);
    EXPECT_EQ(r.Carry(), !c.ok) << std::hex << c.cx;
    if (!c.ok) {
      EXPECT_EQ(Clk().Today(), dateBefore);
      EXPECT_EQ(Clk().Time().minute, timeBefore.minute);
    }
  }
  // The values of the two accepted rows, 23:59 and 1999-12-31, have outlived the refused ones that
  // came after them.
  EXPECT_EQ(Clk().Today(), (pc::CalendarDate{1999, 12, 31, 5}));
  EXPECT_EQ(Clk().Time().hour, 23);
  EXPECT_EQ(Clk().Time().minute, 59);
}

}  // namespace
