/*
 * Programs the PC speaker through ports 0x42, 0x43 and 0x61, as a DOS program would, and checks
 * the frequency, the timed list of tone changes and the host bell. Counter 2 supplies the pitch
 * and the two low bits of port 0x61 let it through, so a tone needs both a complete count and both
 * bits. The tests move time themselves with Later, which is why they can expect exact time stamps.
 */
#include "pc/speaker.h"

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/host/console.h"
#include "support/fixture.h"

namespace {

using pc::SpeakerEvent;

class SpeakerTest : public MachineTest {
 protected:
  pc::Speaker& Spk() { return pc::TheMachine().Spk(); }
  int64_t Now() { return pc::TheMachine().Clk().NowUs(); }
  static void Later(int64_t us) { pc::TheMachine().Clk().Advance(us); }
  static void LoadDivisor(uint16_t divisor) {
    pc::PortOut(0x43, 0xB6);  // channel 2, low then high byte, square wave
    pc::PortOut(0x42, static_cast<uint8_t>(divisor));
    pc::PortOut(0x42, static_cast<uint8_t>(divisor >> 8));
  }
  // Changes the two low bits alone and writes the others back as read.
  static void SpeakerBits(uint8_t bits) {
    pc::PortOut(0x61, static_cast<uint8_t>((pc::PortIn(0x61) & ~0x03) | bits));
  }
  static int Bells() { return pc::TheMachine().Console().BellsRung(); }
};

TEST_F(SpeakerTest, ToneWhileGateAndDataAreBothOn) {
  LoadDivisor(2711);  // 440 Hz
  EXPECT_TRUE(Spk().Events().empty());
  SpeakerBits(0x01);  // the gate alone drives no speaker
  SpeakerBits(0x02);
  EXPECT_TRUE(Spk().Events().empty());
  const int64_t on = Now();
  SpeakerBits(0x03);
  EXPECT_EQ(Spk().FrequencyHz(), 440u);
  Later(100'000);
  SpeakerBits(0x01);
  EXPECT_EQ(Spk().Events(), (std::vector<SpeakerEvent>{{on, 440}, {on + 100'000, 0}}));
  EXPECT_EQ(Spk().FrequencyHz(), 0u);
  Spk().ClearEvents();
  EXPECT_TRUE(Spk().Events().empty());
}

TEST_F(SpeakerTest, DivisorChangesWhileSounding) {
  SpeakerBits(0x03);
  EXPECT_TRUE(Spk().Events().empty());  // no count loaded yet
  struct Step {
    uint16_t divisor;
    uint32_t hz;
  };
  // The frequency is 1193182 Hz over the divisor, rounded down: 1193182 / 597 = 1998.6 gives 1998.
  // A divisor of 0 counts as 65536, hence 18 Hz.
  const Step steps[] = {{1193, 1000}, {1193, 1000}, {597, 1998}, {0, 18}, {1, 1193182}};
  std::vector<SpeakerEvent> expected;
  for (const Step& s : steps) {
    LoadDivisor(s.divisor);
    // Loading the same divisor again adds no event, nor does the short silence while a count is
    // being reloaded.
    if (expected.empty() || expected.back().frequencyHz != s.hz) expected.push_back({Now(), s.hz});
    EXPECT_EQ(Spk().FrequencyHz(), s.hz) << s.divisor;
    Later(10'000);
  }
  EXPECT_EQ(Spk().Events(), expected);

  // Half a count loaded: the counter waits for the high byte.
  pc::PortOut(0x43, 0xB6);
  EXPECT_EQ(Spk().FrequencyHz(), 0u);
  pc::PortOut(0x42, 0xA9);
  EXPECT_EQ(Spk().FrequencyHz(), 0u);
  pc::PortOut(0x42, 0x04);
  EXPECT_EQ(Spk().FrequencyHz(), 1000u);

  // Another counter's control word leaves channel 2 alone.
  pc::PortOut(0x43, 0x36);
  EXPECT_EQ(Spk().FrequencyHz(), 1000u);
}

TEST_F(SpeakerTest, PortsReadBack) {
  LoadDivisor(0x1234);
  EXPECT_EQ(pc::PortIn(0x42), 0x34);
  EXPECT_EQ(pc::PortIn(0x42), 0x12);
  pc::PortOut(0x61, 0xFF);
  const uint8_t a = pc::PortIn(0x61), b = pc::PortIn(0x61);
  EXPECT_EQ(a & 0x0F, 0x0F);
  EXPECT_EQ((a ^ b) & 0x10, 0x10);  // the refresh bit flips, as loops that time with it expect
}

TEST_F(SpeakerTest, TonesRingTheHostBellAFewTimesASecondAtMost) {
  LoadDivisor(1193);
  const int before = Bells();
  for (int i = 0; i < 10; ++i) {  // ten clicks within 50 ms
    SpeakerBits(0x03);
    Later(2'500);
    SpeakerBits(0x00);
    Later(2'500);
  }
  // The clicks start at 0 to 45 ms and share one bell, yet each still logs its on and off; the
  // click at 350 ms rings again.
  EXPECT_EQ(Bells(), before + 1);
  EXPECT_EQ(Spk().Events().size(), 20u);
  Later(300'000);
  SpeakerBits(0x03);
  EXPECT_EQ(Bells(), before + 2);
}

}  // namespace
