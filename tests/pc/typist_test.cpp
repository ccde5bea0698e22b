// The key script's typist on a booted machine: keys go into the BIOS ring one
// at a time as the program takes them, and waits pass in machine time.
#include <gtest/gtest.h>

#include <string>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/keyboard.h"
#include "support/capture.h"
#include "support/fixture.h"

namespace {

constexpr uint8_t kKeyboardInt = 0x16;

class TypistTest : public MachineTest {
 protected:
  pc::Machine& BootWithKeys(const std::string& script) {
    auto config = pc::MachineConfig::ForTests();
    config.keyScript = script;
    return Boot(config);
  }
  // int 16h AH=01h: the key waiting, if any (scan code high, ASCII low).
  static std::optional<uint16_t> Peek() {
    pc::Regs r;
    r.SetAh(0x01);
    pc::Intr(kKeyboardInt, r);
    if (r.Zero()) return std::nullopt;
    return r.ax;
  }
  // int 16h AH=00h: takes a key, waiting for one.
  static uint16_t Take() {
    pc::Regs r;
    r.SetAh(0x00);
    pc::Intr(kKeyboardInt, r);
    return r.ax;
  }
  // Number of keys in the BIOS ring.
  static int RingKeys() {
    const int head = pc::PeekW(0x40, 0x1A), tail = pc::PeekW(0x40, 0x1C);
    const int size = pc::PeekW(0x40, 0x82) - pc::PeekW(0x40, 0x80);
    return ((tail - head) % size + size) % size / 2;
  }
};

TEST_F(TypistTest, OneKeyInTheRingAtATimeAsTheProgramTakesThem) {
  pc::Machine& m = BootWithKeys("ab<Enter><Shift-Up>");
  for (int i = 0; i < 5; ++i) m.Service();
  EXPECT_EQ(RingKeys(), 1);
  EXPECT_EQ(Peek(), 0x1E61);
  EXPECT_EQ(Take(), 0x1E61);
  for (int i = 0; i < 5; ++i) m.Service();
  EXPECT_EQ(RingKeys(), 0);  // not before the program looks for the next key
  EXPECT_EQ(Peek(), std::nullopt);
  m.Service();
  EXPECT_EQ(RingKeys(), 1);
  EXPECT_EQ(Take(), 0x3062);
  EXPECT_EQ(Take(), 0x1C0D);
  EXPECT_EQ(Peek(), std::nullopt);
  EXPECT_EQ(Peek(), 0x4800);
  EXPECT_TRUE(pc::Peek(0x40, 0x17) & pc::ShiftBit::LeftShift);  // Shift held for Shift-Up
  EXPECT_EQ(Take(), 0x4800);
  for (int i = 0; i < 5; ++i) m.Idle();
  EXPECT_EQ(Peek(), std::nullopt);  // the script is done
}

TEST_F(TypistTest, AWaitPassesInMachineTimeFromTheTakingOfTheKeyBefore) {
  pc::Machine& m = BootWithKeys("a<Wait:500>b");
  EXPECT_EQ(Peek(), 0x1E61);
  // The program leaves the key a while: the wait has not begun.
  for (int i = 0; i < 100; ++i) m.Idle();
  const int64_t taken = m.Clk().NowUs();
  EXPECT_EQ(Take(), 0x1E61);
  int idles = 0;
  while (!Peek()) {
    m.Idle();
    ASSERT_LT(++idles, 1000) << "the wait never ended";
  }
  const int64_t waited = m.Clk().NowUs() - taken;
  EXPECT_GE(waited, 500'000);
  EXPECT_LT(waited, 500'000 + 25'000);  // the idle call wakes for the typist's deadline
  EXPECT_EQ(Take(), 0x3062);
}

TEST_F(TypistTest, ABadScriptIsToldOnceAndTypedUpToTheFault) {
  FdCapture stderrCapture(2);
  pc::Machine& m = BootWithKeys("ab<Foo>cd");
  std::vector<uint16_t> typed;
  for (int i = 0; i < 20; ++i) {
    if (Peek()) typed.push_back(Take());
    m.Idle();
  }
  const std::string told = stderrCapture.Release();
  EXPECT_EQ(typed, (std::vector<uint16_t>{0x1E61, 0x3062}));
  EXPECT_EQ(told,
            "DOORPC_KEYS: unknown key <Foo> at character 3; the rest of the script is ignored\n");
}

}  // namespace
