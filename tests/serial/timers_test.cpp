/*
 * Checks the serial layer's tick arithmetic, event timers and delays on the simulated PC.
 * Conversions, expiry and calibration results are computed from numbers passed in, while the delay
 * tests read the machine clock in microseconds before and after a call and accept a range.
 */
#include "serial/timers.h"

#include "pc/clock.h"
#include "pc/cpu.h"
#include "serial_fixture.h"

namespace {

using namespace serial;

class TimersTest : public SerialTest {};

// A second is 18.2 ticks: 60 seconds give 1092, and 1 second gives 18, the fraction dropped. The
// way back rounds to the nearest second, so 9 ticks (0.49 s) count as 0 and 10 ticks (0.55 s) as
// 1.
TEST_F(TimersTest, ConversionsBetweenSecondsAndTicks) {
  for (const auto& [seconds, ticks] : {std::pair{60, 1092}, {10, 182}, {1, 18}}) {
    EXPECT_EQ(SecondsToTicks(seconds), ticks) << seconds;
  }
  for (const auto& [ticks, seconds] : {std::pair{9, 0}, {10, 1}, {18, 1}, {1092, 60}}) {
    EXPECT_EQ(TicksToSeconds(ticks), seconds) << ticks;
  }
}

TEST_F(TimersTest, TicksForSecondsIsTheFirstTickThatCountsAsThem) {
  for (const int32_t seconds : {1, 2, 59, 120, 180, 3600}) {
    const int32_t ticks = TicksForSeconds(seconds);
    EXPECT_EQ(TicksToSeconds(ticks), seconds) << seconds;
    EXPECT_EQ(TicksToSeconds(ticks - 1), seconds - 1) << seconds;
  }
  EXPECT_EQ(TicksForSeconds(0), 0);
}

TEST_F(TimersTest, ExpiryAndElapsedTimeSurviveMidnight) {
  // The expiry lies past midnight, where the count restarts at 0 after 1573040 ticks. At 40 the
  // elapsed time is 40 + 1573040 - 1573000 = 80; at 60 it is the full 100, still not expired.
  const EventTimer t{1573000, 1573100};
  struct Case {
    int32_t now;
    bool expired;
    int32_t elapsed;
  };
  for (const Case c : {Case{1573000, false, 0}, Case{1573039, false, 39}, Case{40, false, 80},
                       Case{59, false, 99}, Case{60, false, 100}, Case{61, true, 101}}) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(TimerExpiredAt(t, c.now), c.expired);
    EXPECT_EQ(ElapsedTicksAt(t, c.now), c.elapsed);
  }
  EXPECT_FALSE(TimerExpiredAt({100, 110}, 110));  // at the expiry tick: not yet
  EXPECT_TRUE(TimerExpiredAt({100, 110}, 111));
}

TEST_F(TimersTest, StartTimerReadsTheTickCountAndCapsAtADay) {
  pc::PokeD(0x40, 0x6C, 5000);  // the clock counts on from what a program stores
  EventTimer t;
  StartTimer(t, 2000000);
  // The clock may tick once between the store and the read.
  EXPECT_GE(t.StartTicks, 5000);
  EXPECT_LE(t.StartTicks, 5001);
  EXPECT_EQ(t.ExpireTicks - t.StartTicks, kTicksPerDay);
  // A negative span is kept as it is, which puts the expiry before the start.
  StartTimer(t, -5);
  EXPECT_EQ(t.ExpireTicks - t.StartTicks, -5);
  StartTimerSeconds(t, 10);
  EXPECT_EQ(t.ExpireTicks - t.StartTicks, 182);
}

TEST_F(TimersTest, TheDelayIsCalibratedAtItsFirstUseNotAtStartUp) {
  // Calibration watches a whole tick of the clock; the start-up must not.
  pc::Clock& clock = pc::TheMachine().Clk();
  const int64_t before = clock.NowUs();
  serial::StartTimers();
  EXPECT_LT(clock.NowUs() - before, 1000);
  EXPECT_FALSE(serial::Timers().calibrated);
  DelayMs(0);
  EXPECT_FALSE(serial::Timers().calibrated);
  DelayMs(1);
  EXPECT_TRUE(serial::Timers().calibrated);
  EXPECT_GT(clock.NowUs() - before, 50'000);  // at least one tick watched
}

TEST_F(TimersTest, DelaysTakeTheirTimeOnTheMachineClock) {
  serial::CalibrateDelay();  // measured here without the first use's calibration
  pc::Clock& clock = pc::TheMachine().Clk();
  struct Case {
    const char* what;
    std::function<void()> run;
    int64_t lowUs, highUs;
  };
  // A wait can begin late in a running tick, so 8 ticks may take little more than 7 whole ones of
  // 54925 us.
  const Case cases[] = {
      {"DelayTicks(0)", [] { DelayTicks(0); }, 0, 1000},
      {"DelayTicks(-3)", [] { DelayTicks(-3); }, 0, 1000},
      {"DelayMs(0)", [] { DelayMs(0); }, 0, 1000},
      {"DelayTicks(8)", [] { DelayTicks(8); }, 7 * 54925, 9 * 54925 + 1000},
      {"DelayMs(200)", [] { DelayMs(200); }, 180000, 220000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t start = clock.NowUs();
    c.run();
    const int64_t took = clock.NowUs() - start;
    EXPECT_GE(took, c.lowUs);
    EXPECT_LE(took, c.highUs);
  }
}

TEST_F(TimersTest, CalibrationKeepsTheMillisecondWhenOneRunDoesNotFitSixteenBits) {
  struct Case {
    uint32_t passesPerTick;
    uint16_t loops, rounds;
  };
  // A millisecond gets passesPerTick / 55 passes. 3604480 / 55 = 65536 is one too many for 16 bits
  // and becomes 2 rounds of 32768; 10 / 55 = 0 is raised to 1.
  for (const Case c : {Case{5500, 100, 1}, Case{3604425, 65535, 1}, Case{3604480, 32768, 2},
                       Case{20000000, 60606, 6}, Case{10, 1, 1}}) {
    SCOPED_TRACE(c.passesPerTick);
    const TimerState t = DelayCalibration(c.passesPerTick);
    EXPECT_EQ(t.LoopsPerMs, c.loops);
    EXPECT_EQ(t.roundsPerMs, c.rounds);
    // The passes of a millisecond stay within a round of the measurement.
    const uint32_t perMs = std::max<uint32_t>(c.passesPerTick / 55, 1);
    EXPECT_LE(uint32_t{t.LoopsPerMs} * t.roundsPerMs, perMs);
    // Dividing into rounds may drop a remainder, which must be smaller than roundsPerMs.
    EXPECT_GT(uint32_t{t.LoopsPerMs} * t.roundsPerMs + t.roundsPerMs, perMs);
  }
}

}  // namespace
