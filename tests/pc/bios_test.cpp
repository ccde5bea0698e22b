#include "pc/bios.h"

#include <chrono>
#include <functional>

#include "pc/abi/bda.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/host/console.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "support/fixture.h"

namespace {

using pc::Regs;

class BiosTest : public MachineTest {
 protected:
  pc::Machine& BootModel(pc::Model model) {
    auto config = pc::MachineConfig::ForTests();
    config.model = model;
    return Boot(config);
  }
  static Regs Int(uint8_t number, uint16_t ax) {
    Regs r;
    r.ax = ax;
    pc::Intr(number, r);
    return r;
  }
  // int 15h 86h.
  static void BiosWait(uint32_t us) {
    Regs r;
    r.SetAh(0x86);
    r.cx = static_cast<uint16_t>(us >> 16);
    r.dx = static_cast<uint16_t>(us);
    pc::Intr(0x15, r);
  }
  // Passes of a key wait (int 15h, then int 2Fh) until one of them sleeps.
  static int PassesBeforeASleep() {
    pc::Machine& m = pc::TheMachine();
    for (int pass = 0; pass < 100; ++pass) {
      const uint64_t before = m.Sleeps();
      Int(0x15, 0x1000);
      Int(0x2F, 0x1680);
      if (m.Sleeps() != before) return pass;
    }
    return -1;
  }
};

// The door's PS/2 test, step by step on what the BIOS answers.
bool IsPs2View() {
  const uint8_t model = pc::Peek(0xF000, 0xFFFE);
  if (model > 0xFC) return false;
  Regs r;
  r.SetAh(0xC0);
  r.es = 0;
  r.bx = 0;
  pc::Intr(0x15, r);
  if ((r.es == 0 && r.bx == 0) || r.Carry()) return false;
  const uint8_t submodel = pc::Peek(r.es, r.bx + 3);
  if (submodel & 0x80) return false;
  return model < 0xFC || (model == 0xFC && submodel > 3);
}

TEST_F(BiosTest, SystemConfigurationTellsTheModel) {
  struct Case {
    pc::Model model;
    uint8_t modelByte;
    bool ps2;
  };
  const Case cases[] = {{pc::Model::At, 0xFC, false}, {pc::Model::Ps2, 0xF8, true}};
  for (const Case& c : cases) {
    BootModel(c.model);
    EXPECT_EQ(pc::Peek(0xF000, 0xFFFE), c.modelByte);
    Regs r;
    r.SetAh(0xC0);
    pc::Intr(0x15, r);
    ASSERT_FALSE(r.Carry());
    EXPECT_EQ(r.Ah(), 0);
    EXPECT_EQ(r.es, 0xF000);
    EXPECT_GE(pc::PeekW(r.es, r.bx), 8);  // the table's length
    EXPECT_EQ(pc::Peek(r.es, r.bx + 2), c.modelByte);
    EXPECT_EQ(pc::Peek(r.es, r.bx + 5) & 0x40, 0x40);  // a second interrupt controller
    EXPECT_EQ(IsPs2View(), c.ps2);
  }
}

TEST_F(BiosTest, EquipmentAndMemorySize) {
  struct Case {
    pc::VideoAdapter video;
    const char* com1;
    uint16_t videoBits, serialPorts;
  };
  const Case cases[] = {
      {pc::VideoAdapter::Vga, "none", 2, 0},
      {pc::VideoAdapter::Mono, "idle", 3, 1},
  };
  for (const Case& c : cases) {
    auto config = pc::MachineConfig::ForTests();
    config.video = c.video;
    config.com[0] = c.com1;
    Boot(config);
    const uint16_t equipment = Int(0x11, 0).ax;
    EXPECT_EQ(equipment, pc::PeekW(0x40, pc::bda::Equipment));
    EXPECT_EQ((equipment >> 4) & 3, c.videoBits);
    EXPECT_EQ((equipment >> 9) & 7, c.serialPorts);
    EXPECT_EQ(Int(0x12, 0).ax, 640);
  }
}

TEST_F(BiosTest, IdleCallsGiveTheTimeAway) {
  pc::Clock& clock = pc::TheMachine().Clk();
  int64_t before = clock.NowUs();
  Regs r = Int(0x15, 0x1000);
  EXPECT_GT(clock.NowUs(), before);
  before = clock.NowUs();
  r = Int(0x2F, 0x1680);
  EXPECT_EQ(r.Al(), 0);
  EXPECT_GT(clock.NowUs(), before);

  // Other multiplex and system calls do not idle.
  before = clock.NowUs();
  r = Int(0x2F, 0x1600);
  EXPECT_EQ(r.ax, 0x1600);
  r = Int(0x15, 0x8800);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.Ah(), 0x86);
  EXPECT_EQ(clock.NowUs(), before);
}

TEST_F(BiosTest, WaitLastsItsMicrosecondsOfMachineTime) {
  // CX:DX microseconds: the wait ends on time, neither early nor stretched to
  // the idle call's pulse, and leaves the interrupt flag as it found it.
  pc::Clock& clock = pc::TheMachine().Clk();
  for (const uint32_t us : {0u, 1u, 5'000u, 65'536u, 1'000'000u}) {
    for (const bool enabled : {true, false}) {
      if (enabled) {
        pc::EnableInterrupts();
      } else {
        pc::DisableInterrupts();
      }
      Regs r;
      r.SetAh(0x86);
      r.cx = static_cast<uint16_t>(us >> 16);
      r.dx = static_cast<uint16_t>(us);
      r.SetCarry(true);
      const int64_t before = clock.NowUs();
      pc::Intr(0x15, r);
      const int64_t took = clock.NowUs() - before;
      EXPECT_FALSE(r.Carry()) << us;
      EXPECT_GE(took, us) << us;
      EXPECT_LT(took, us + 100) << us;
      EXPECT_EQ(pc::TheMachine().Ints().Enabled(), enabled) << us;
    }
  }
  pc::EnableInterrupts();
}

TEST_F(BiosTest, IdleCallsStayAwakeWhileTheProgramHasWorkInHand) {
  // A program takes what came in one pass of its wait and acts on it in the
  // next: a change keeps two passes awake. What it took into a buffer of its
  // own it handles a byte per pass: every key or byte taken, two more.
  struct Case {
    const char* what;
    std::function<void()> happen;
    int awakePasses;
  };
  const Case cases[] = {
      {"nothing", [] {}, 0},
      {"a key taken",
       [] {
         pc::TheMachine().Kbd().Push('y', 0x15);
         Int(0x16, 0x0000);
       },
       4},
      {"a key arriving", [] { pc::TheMachine().Kbd().Push('y', 0x15); }, 2},
      {"a byte read from the UART",
       [] {
         pc::TheMachine().Com(0)->Receive('y', 0);
         pc::PortIn(0x3F8);
       },
       4},
      {"three bytes read at once",
       [] {
         pc::PortOut(0x3FA, pc::uart::Fcr::Enable);
         for (const char c : {'a', 'b', 'c'}) pc::TheMachine().Com(0)->Receive(c, 0);
         for (int i = 0; i < 3; ++i) pc::PortIn(0x3F8);
       },
       8},
      {"an interrupt delivered",
       [] {
         pc::PortOut(0x3F9, pc::uart::Ier::TransmitEmpty);  // raises IRQ 4 at once
         pc::PortOut(0x21, 0xEF);                           // which the PIC lets through
         pc::EnableInterrupts();
       },
       2},
      // A BIOS wait sleeps through; what came before it or during it is
      // still the program's to act on afterwards.
      {"a key taken, then a BIOS wait",
       [] {
         pc::TheMachine().Kbd().Push('y', 0x15);
         Int(0x16, 0x0000);
         BiosWait(1000);
       },
       4},
      {"an interrupt delivered in a BIOS wait",
       [] {
         pc::DisableInterrupts();
         pc::PortOut(0x3F9, pc::uart::Ier::TransmitEmpty);
         pc::PortOut(0x21, 0xEF);
         BiosWait(1000);
         pc::EnableInterrupts();
       },
       2},
  };
  for (const Case& c : cases) {
    auto config = pc::MachineConfig::ForTests();
    config.com[0] = "idle";
    Boot(config);
    PassesBeforeASleep();  // what booting changed is done with
    c.happen();
    EXPECT_EQ(PassesBeforeASleep(), c.awakePasses) << c.what;
  }
}

TEST_F(BiosTest, SleepingIdleCallsMoveTheVirtualClockOn) {
  PassesBeforeASleep();
  pc::Clock& clock = pc::TheMachine().Clk();
  const int64_t before = clock.NowUs();
  Int(0x15, 0x1000);
  EXPECT_GE(clock.NowUs() - before, 10'000);
}

TEST_F(BiosTest, ProgramThatReadsTheClockIsWokenASecondAfterItsLastRead) {
  // Nothing else can wake this machine: the clock's watch ends the wait.
  auto config = pc::MachineConfig::ForTests();
  config.clock.virtualTime = false;
  pc::Machine& m = Boot(config);
  pc::PeekD(0x40, pc::bda::TickCount);
  const uint64_t sleeps = m.Sleeps();
  const auto start = std::chrono::steady_clock::now();
  while (m.Sleeps() == sleeps) Int(0x15, 0x1000);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(990));
}

// int 15h 83h with the flag byte at 0000:0500.
Regs EventWait(uint8_t function, uint32_t us = 0) {
  Regs r;
  r.SetAh(0x83);
  r.SetAl(function);
  r.cx = static_cast<uint16_t>(us >> 16);
  r.dx = static_cast<uint16_t>(us);
  r.es = 0;
  r.bx = 0x500;
  pc::Intr(0x15, r);
  return r;
}
uint8_t EventFlag() {
  return pc::TheMachine().Mem().Read8(0x500);
}

TEST_F(BiosTest, EventWaitPostsItsFlagWhenItsTimeHasComeAndEndsTheSleepThere) {
  pc::Machine& m = pc::TheMachine();
  pc::Clock& clock = m.Clk();
  PassesBeforeASleep();
  m.Mem().Write8(0x500, 0x01);  // the other bits are the program's
  const int64_t start = clock.NowUs();
  EXPECT_FALSE(EventWait(0x00, 50'000).Carry());
  EXPECT_EQ(m.Mem().Read8(pc::bda::At(pc::bda::EventWaitState)), 0x01);
  EXPECT_TRUE(EventWait(0x00, 10).Carry()) << "one is set already";
  while (EventFlag() == 0x01) Int(0x15, 0x1000);
  EXPECT_EQ(EventFlag(), 0x81);
  EXPECT_EQ(m.Mem().Read8(pc::bda::At(pc::bda::EventWaitState)), 0x80);
  // The virtual clock stepped up to its end, not past it.
  EXPECT_EQ(clock.NowUs() - start, 50'000);
  EXPECT_EQ(PassesBeforeASleep(), 2) << "the program acts on what it found";
  EXPECT_FALSE(EventWait(0x00, 10).Carry()) << "a new one after the end";
}

TEST_F(BiosTest, CancelledEventWaitPostsNothing) {
  pc::Clock& clock = pc::TheMachine().Clk();
  EXPECT_FALSE(EventWait(0x00, 1000).Carry());
  EXPECT_FALSE(EventWait(0x01).Carry());
  const int64_t start = clock.NowUs();
  while (clock.NowUs() - start < 100'000) Int(0x15, 0x1000);
  EXPECT_EQ(EventFlag(), 0);
  EXPECT_EQ(pc::TheMachine().Mem().Read8(pc::bda::At(pc::bda::EventWaitState)), 0);
  EXPECT_TRUE(EventWait(0x02).Carry());
}

TEST_F(BiosTest, ProgramSpinningOnTheTickCountSeesItsEventWaitEnd) {
  EventWait(0x00, 1000);
  for (int reads = 0; EventFlag() == 0 && reads < 1000; ++reads) {
    pc::PeekD(0x40, pc::bda::TickCount);
  }
  EXPECT_EQ(EventFlag(), 0x80);
}

TEST_F(BiosTest, ProgramWithAnEventWaitIsWokenAtItsEndNotEachSecondOfItsClock) {
  auto config = pc::MachineConfig::ForTests();
  config.clock.virtualTime = false;
  pc::Machine& m = Boot(config);
  pc::PeekD(0x40, pc::bda::TickCount);
  EventWait(0x00, 1'300'000);
  const uint64_t sleeps = m.Sleeps();
  const auto start = std::chrono::steady_clock::now();
  while (m.Sleeps() == sleeps) Int(0x15, 0x1000);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1290));
  EXPECT_EQ(EventFlag(), 0x80);
}

TEST_F(BiosTest, BellsFromTheTeletypeAndAFullRing) {
  pc::Machine& m = pc::TheMachine();
  const int before = m.Console().BellsRung();
  Int(0x10, 0x0E07);
  EXPECT_EQ(m.Console().BellsRung(), before + 1);
  for (int i = 0; i < 15; ++i) m.Kbd().Push('k', 0x25);
  EXPECT_EQ(m.Console().BellsRung(), before + 1);
  EXPECT_FALSE(m.Kbd().Push('k', 0x25));
  EXPECT_EQ(m.Console().BellsRung(), before + 2);
}

}  // namespace
