// The devices on their pins alone, with no machine booted: each pulses its
// activity line where the program may act on what happened, and only there.
#include "pc/activity_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/portbus.h"
#include "pc/uart.h"

namespace {

using namespace pc;

// Keeps the two kinds of pulse apart, so a test can tell a change the program may act on from
// input the program has just taken.
struct Pulses final : ActivityLine {
  int changed = 0, taken = 0;
  void Changed() override { ++changed; }
  void InputTaken() override { ++taken; }
};

class ActivityLineTest : public ::testing::Test {
 protected:
  static ClockConfig VirtualClock() {
    ClockConfig config;
    config.virtualTime = true;
    return config;
  }
  // clock_ is built from memory_ and pulses_, so it must stay declared below them: members are
  // constructed in order of declaration.
  Memory memory_;
  PortBus bus_;
  Pulses pulses_;
  Clock clock_{memory_, pulses_, VirtualClock()};
};

TEST_F(ActivityLineTest, TheUartPulsesForWhatArrivesWhatIsTakenAndWhatIsSent) {
  // What before does is set-up and its pulses are not counted; the expected numbers are those of
  // act alone.
  struct Case {
    const char* what;
    std::function<void(Uart&)> before, act;
    int changed, taken;
  };
  const auto fifo = [](Uart& u) { u.Write(uart::Reg::Fcr, uart::Fcr::Enable); };
  const auto arrived = [](Uart& u) { u.Receive('a', 0); };
  const auto read = [](Uart& u) { u.Read(uart::Reg::Data); };
  const Case cases[] = {
      {"a byte arrives", {}, arrived, 1, 0},
      {"the program reads it", arrived, read, 0, 1},
      {"a read of an empty receiver", {}, read, 0, 0},
      {"a byte read out of the FIFO",
       [&](Uart& u) {
         fifo(u);
         arrived(u);
       },
       read, 0, 1},
      {"a read of an empty FIFO", fifo, read, 0, 0},
      {"the program sends a byte", {}, [](Uart& u) { u.Write(uart::Reg::Data, 'x'); }, 1, 0},
      {"a modem line moves (RTS to CTS in loopback)",
       {},
       [](Uart& u) { u.Write(uart::Reg::Mcr, uart::Mcr::Loop | uart::Mcr::Rts); },
       1,
       0},
      {"a register that changes nothing the program waits on",
       {},
       [](Uart& u) { u.Write(uart::Reg::Scratch, 0x55); },
       0,
       0},
  };
  for (const Case& c : cases) {
    // A new UART for each row, so that a FIFO switched on or a byte left waiting in one row cannot
    // change the next.
    Uart uart(bus_, clock_, 0x3F8, {}, {}, pulses_);
    if (c.before) c.before(uart);
    // Zeroed between set-up and act: in "the program reads it" the arriving byte has already
    // pulsed Changed once, where the row expects 0.
    pulses_ = Pulses();
    c.act(uart);
    EXPECT_EQ(pulses_.changed, c.changed) << c.what;
    EXPECT_EQ(pulses_.taken, c.taken) << c.what;
  }
}

TEST_F(ActivityLineTest, TheKeyboardPulsesForAKeyStoredAndAKeyTaken) {
  int bells = 0;
  Keyboard keyboard(memory_, pulses_, [&bells] { ++bells; });
  EXPECT_EQ(keyboard.TakeKey(false), std::nullopt);
  EXPECT_EQ(pulses_.taken, 0);
  ASSERT_TRUE(keyboard.Push('a', 0x1E));
  EXPECT_EQ(pulses_.changed, 1);
  EXPECT_EQ(pulses_.taken, 0);
  // The scan code is the high byte and the character the low one: 0x1E and 'a' (0x61) give 0x1E61.
  EXPECT_EQ(keyboard.TakeKey(false), uint16_t{0x1E61});
  EXPECT_EQ(pulses_.taken, 1);
  // A full ring stores nothing: no pulse, the bell instead.
  while (keyboard.Store(0x3062, 0)) {
  }
  // Filling the ring may have pulsed many times, so the refused key is measured against the count
  // reached here.
  const int changed = pulses_.changed;
  // The last Store was refused without ringing; the bell belongs to Push.
  EXPECT_EQ(bells, 0);
  EXPECT_FALSE(keyboard.Push('c', 0x2E));
  EXPECT_EQ(pulses_.changed, changed);
  EXPECT_EQ(bells, 1);
}

TEST_F(ActivityLineTest, TheClockPulsesWhenAnEventWaitEnds) {
  const FarPtr flag{0x0100, 0x2000};
  ASSERT_TRUE(clock_.StartEventWait(1000, flag));
  // One microsecond short of the 1000 asked for, so the post that follows must find nothing due.
  clock_.Advance(999);
  clock_.PostEventWait();
  EXPECT_EQ(pulses_.changed, 0);
  clock_.Advance(1);
  clock_.PostEventWait();
  EXPECT_EQ(pulses_.changed, 1);
  EXPECT_TRUE(memory_.Read8(flag.Linear()) & 0x80);  // posted
}

}  // namespace
