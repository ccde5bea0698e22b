#include "door/timelimit.h"

#include "pc/clock.h"
#include "pc/machine.h"
#include "support/fixture.h"

namespace {

using door::DosTime;

TEST(MinutesLeftAt, CountsMinuteBoundariesWithTheMidnightRule) {
  const struct {
    int16_t allowance;
    DosTime start;
    uint8_t hour, minute;
    int16_t left;
  } cases[] = {
      {45, {10, 0, 59, 99}, 10, 0, 45},  // seconds do not count
      {45, {10, 0, 59, 99}, 10, 1, 44},  // one boundary crossed a second later
      {60, {9, 30, 0, 0}, 10, 29, 1},       {30, {23, 50, 0, 0}, 0, 10, 10},  // hour 0 taken as 24
      {60, {22, 50, 0, 0}, 0, 10, 1420},     // no wrap unless the start hour is 23
      {30, {23, 50, 0, 0}, 1, 10, 1390},     // only hour 0 wraps
      {0, {0, 0, 0, 0}, 13, 20, -800},       // no drop file: minus the minutes since midnight
      {5, {12, 0, 0, 0}, 12, 7, -2},         // below 0 is kept
      {32767, {1, 0, 0, 0}, 0, 59, -32768},  // 16-bit arithmetic wraps
  };
  for (const auto& c : cases) {
    EXPECT_EQ(door::MinutesLeftAt(c.allowance, c.start, c.hour, c.minute), c.left)
        << c.allowance << " from " << int(c.start.hour) << ":" << int(c.start.minute) << " at "
        << int(c.hour) << ":" << int(c.minute);
  }
}

class MinutesLeftTest : public MachineTest {
 protected:
  void BootAt(uint32_t secondOfDay) {
    pc::MachineConfig config = pc::MachineConfig::ForTests();
    config.clock.startSecond = secondOfDay;
    Boot(config);
    door::StartCallTime();
  }
  static void AdvanceMinutes(int minutes) {
    pc::TheMachine().Clk().Advance(int64_t{minutes} * 60 * 1000000);
  }
};

TEST_F(MinutesLeftTest, ReadsTheDosClock) {
  BootAt((13 * 60 + 27) * 60 + 41);
  const DosTime now = door::GetDosTime();
  EXPECT_EQ(now.hour, 13);
  EXPECT_EQ(now.minute, 27);
  EXPECT_EQ(now.second, 41);
}

TEST_F(MinutesLeftTest, RunOverMidnightOnTheMachineClock) {
  BootAt((23 * 60 + 50) * 60);
  door::CallTime().TimeAllowance = 30;
  door::CallTime().start = door::GetDosTime();
  EXPECT_EQ(door::MinutesLeft(), 30);
  AdvanceMinutes(20);
  EXPECT_EQ(door::MinutesLeft(), 10);
}

}  // namespace
