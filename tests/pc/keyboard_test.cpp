#include "pc/keyboard.h"

#include <vector>

#include "pc/abi/bda.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "support/fixture.h"

namespace {

using pc::Regs;
using pc::ShiftBit::Alt;
using pc::ShiftBit::Ctrl;
using pc::ShiftBit::LeftShift;

class KeyboardTest : public MachineTest {
 protected:
  pc::Keyboard& Kbd() { return pc::TheMachine().Kbd(); }
  static Regs Int16(uint8_t ah, uint16_t cx = 0) {
    Regs r;
    r.SetAh(ah);
    r.cx = cx;
    pc::Intr(0x16, r);
    return r;
  }
  static uint16_t Head() { return pc::PeekW(0x40, pc::bda::KeyboardHead); }
  static uint16_t Tail() { return pc::PeekW(0x40, pc::bda::KeyboardTail); }
  static uint8_t Flags() { return pc::Peek(0x40, pc::bda::KeyboardFlags); }
};

TEST_F(KeyboardTest, RingSitsInTheBiosDataArea) {
  EXPECT_EQ(pc::PeekW(0x40, pc::bda::KeyboardBufferStart), 0x1E);
  EXPECT_EQ(pc::PeekW(0x40, pc::bda::KeyboardBufferEnd), 0x3E);
  EXPECT_EQ(Head(), 0x1E);
  EXPECT_EQ(Tail(), 0x1E);
  ASSERT_TRUE(Kbd().Push('a', 0x1E));
  EXPECT_EQ(pc::PeekW(0x40, 0x1E), 0x1E61);
  EXPECT_EQ(Tail(), 0x20);
  EXPECT_TRUE(Kbd().HasKey());
}

TEST_F(KeyboardTest, FifteenKeysFitAndComeOutInOrderAcrossTheWrap) {
  // Start part-way through so the ring wraps while it fills.
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(Kbd().Push('-', 0x0C));
    Int16(0x00);
  }
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(Kbd().Push(static_cast<uint8_t>('a' + i), 0x10)) << i;
  EXPECT_FALSE(Kbd().Push('z', 0x2C));  // one slot always stays free
  EXPECT_EQ(Int16(0x05, 0x2C7A).Al(), 1);
  for (int i = 0; i < 15; ++i) {
    const uint16_t at = Head();
    EXPECT_GE(at, 0x1E);
    EXPECT_LE(at, 0x3C);
    EXPECT_EQ(Int16(0x00).ax, 0x1000 | ('a' + i)) << i;
  }
  EXPECT_FALSE(Kbd().HasKey());
  EXPECT_EQ(Int16(0x05, 0x2C7A).Al(), 0);
  EXPECT_EQ(Int16(0x00).ax, 0x2C7A);
}

TEST_F(KeyboardTest, CheckLeavesTheKeyAndReadTakesIt) {
  EXPECT_TRUE(Int16(0x01).Zero());
  EXPECT_TRUE(Int16(0x11).Zero());
  Kbd().Push(0, 0x48);  // Up
  for (uint8_t check : {0x01, 0x11}) {
    const Regs r = Int16(check);
    EXPECT_FALSE(r.Zero());
    EXPECT_EQ(r.ax, 0x4800);
  }
  EXPECT_EQ(Int16(0x00).ax, 0x4800);
  EXPECT_TRUE(Int16(0x01).Zero());
}

TEST_F(KeyboardTest, PlainServicesHideTheEnhancedKeyboardsKeys) {
  struct Case {
    uint16_t stored;
    int plain;  // what 00h gives, -1: dropped
    uint16_t extended;
  };
  const Case cases[] = {
      {0x1E61, 0x1E61, 0x1E61},  // a
      {0x48E0, 0x4800, 0x48E0},  // grey Up
      {0xE00D, 0x1C0D, 0xE00D},  // keypad Enter
      {0xE02F, 0x352F, 0xE02F},  // keypad /
      {0x8500, -1, 0x8500},      // F11
      {0x8C00, -1, 0x8C00},      // Alt-F12
      {0x8400, 0x8400, 0x8400},  // Ctrl-PgUp, an old key
      {0x1AF0, -1, 0x1A00},      // Alt-[
      {0x00E0, 0x00E0, 0x00E0},  // E0h typed on the keypad
      {0x00F0, 0x00F0, 0x00F0},  // F0h typed on the keypad
  };
  for (const Case& c : cases) {
    Kbd().Push(static_cast<uint8_t>(c.stored), static_cast<uint8_t>(c.stored >> 8));
    EXPECT_EQ(Int16(0x10).ax, c.extended) << std::hex << c.stored;
    Kbd().Push(static_cast<uint8_t>(c.stored), static_cast<uint8_t>(c.stored >> 8));
    Kbd().Push('x', 0x2D);
    EXPECT_EQ(Int16(0x00).ax, c.plain < 0 ? 0x2D78 : c.plain) << std::hex << c.stored;
    if (c.plain >= 0) {
      EXPECT_EQ(Int16(0x00).ax, 0x2D78);
    }
    EXPECT_FALSE(Kbd().HasKey());
  }
}

TEST_F(KeyboardTest, ShiftIsHeldUntilTheKeyIsReadAndTheMachineIdles) {
  pc::Machine& m = pc::TheMachine();
  pc::Poke(0x40, pc::bda::KeyboardFlags, 0x20);  // Num Lock stays as it is
  Kbd().Push(0, 0x4F, LeftShift);                // Shift-End
  EXPECT_EQ(Flags(), 0x20 | LeftShift);
  EXPECT_EQ(Int16(0x02).Al(), 0x20 | LeftShift);
  EXPECT_EQ(Int16(0x00).ax, 0x4F00);
  EXPECT_EQ(Flags() & LeftShift, LeftShift);  // the door looks right after reading
  m.Idle();
  EXPECT_EQ(Flags(), 0x20);

  // Ctrl and Alt show in both flag bytes and in int 16h 12h.
  Kbd().Push(0x03, 0x2E, Ctrl);
  Kbd().Push(0, 0x23, Alt);
  EXPECT_EQ(Flags() & (Ctrl | Alt), Ctrl | Alt);
  EXPECT_EQ(pc::Peek(0x40, pc::bda::KeyboardFlags2) & 0x03, 0x03);
  Regs r = Int16(0x12);
  EXPECT_EQ(r.Al() & (Ctrl | Alt), Ctrl | Alt);
  EXPECT_EQ(r.Ah() & 0x03, 0x03);
  Int16(0x00);
  m.Idle();  // Ctrl is let go; Alt's key still waits
  EXPECT_EQ(Flags() & (Ctrl | Alt), Alt);
  Int16(0x00);
  m.Idle();
  EXPECT_EQ(Flags() & 0x0F, 0);
  EXPECT_EQ(Int16(0x12).Ah() & 0x03, 0);
}

TEST_F(KeyboardTest, EmptyingTheRingAsTheDoorDoes) {
  Kbd().Push('a', 0x1E);
  Kbd().Push('b', 0x30);
  const bool was = pc::DisableInterrupts();
  pc::PokeW(0x40, pc::bda::KeyboardHead, Tail());
  pc::RestoreInterrupts(was);
  EXPECT_FALSE(Kbd().HasKey());
  EXPECT_TRUE(Int16(0x01).Zero());
}

// Types a key after some idle calls, as a person at the keyboard would.
struct LateTypist : pc::PollSource {
  int pumps = 0;
  int PollFd() const override { return -1; }
  void Pump() override {
    if (++pumps == 50) pc::TheMachine().Kbd().Push('y', 0x15);
  }
};

TEST_F(KeyboardTest, ReadWaitsIdlingUntilAKeyComes) {
  pc::Machine& m = pc::TheMachine();
  LateTypist typist;
  m.AddPollSource(&typist);
  const int64_t start = m.Clk().NowUs();
  EXPECT_EQ(Int16(0x00).ax, 0x1579);
  EXPECT_GE(typist.pumps, 50);
  EXPECT_GT(m.Clk().NowUs() - start, 40 * 1000);  // idled, each idle moves the clock
  m.RemovePollSource(&typist);
}

}  // namespace
