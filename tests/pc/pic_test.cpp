#include "pc/pic.h"

#include <utility>
#include <vector>

#include "pc/cpu.h"
#include "support/fixture.h"

namespace {

// The tests play the CPU's acknowledge cycle themselves, with interrupts
// disabled so that no delivery point takes a request first.
class PicTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    pc::DisableInterrupts();
  }
  pc::Pics& pics() { return pc::TheMachine().Pic(); }
  void Unmask(uint8_t irq) {
    const uint16_t port = irq < 8 ? 0x21 : 0xA1;
    pc::PortOut(port, pc::PortIn(port) & ~(1 << (irq & 7)));
    if (irq >= 8) pc::PortOut(0x21, pc::PortIn(0x21) & ~0x04);
  }
  // Raises and drops a device's line: an edge the controller latches.
  void Pulse(uint8_t irq) {
    pics().SetIrq(irq, 0, true);
    pics().SetIrq(irq, 0, false);
  }
};

TEST_F(PicTest, BootsAsTheBiosProgramsIt) {
  EXPECT_EQ(pc::PortIn(0x21), 0xB8);
  EXPECT_EQ(pc::PortIn(0xA1), 0xFF);
  EXPECT_EQ(pics().Master().VectorBase(), 0x08);
  EXPECT_EQ(pics().Slave().VectorBase(), 0x70);
}

TEST_F(PicTest, VectorsForEveryLevelIncludingTheCascade) {
  struct Case {
    uint8_t irq, vector;
  };
  for (const Case c : {Case{3, 0x0B}, Case{4, 0x0C}, Case{7, 0x0F}, Case{8, 0x70}, Case{10, 0x72},
                       Case{15, 0x77}}) {
    SCOPED_TRACE(int(c.irq));
    Boot(pc::MachineConfig::ForTests());
    pc::DisableInterrupts();
    Unmask(c.irq);
    EXPECT_FALSE(pics().Requesting());
    pics().SetIrq(c.irq, 0, true);
    ASSERT_TRUE(pics().Requesting());
    EXPECT_EQ(pics().Acknowledge(), c.vector);
    EXPECT_FALSE(pics().Requesting());
    if (c.irq >= 8) {
      EXPECT_EQ(pics().Slave().Isr(), 1 << (c.irq - 8));
      EXPECT_EQ(pics().Master().Isr(), 0x04);
    } else {
      EXPECT_EQ(pics().Master().Isr(), 1 << c.irq);
    }
  }
}

TEST_F(PicTest, InServiceLevelBlocksItselfAndLowerUntilEndOfInterrupt) {
  Unmask(3);
  Unmask(4);
  pics().SetIrq(4, 0, true);
  EXPECT_EQ(pics().Acknowledge(), 0x0C);
  pics().SetIrq(4, 0, false);
  pics().SetIrq(4, 0, true);  // a new edge while IRQ 4 is in service
  EXPECT_FALSE(pics().Requesting());
  Pulse(3);
  pics().SetIrq(3, 0, true);  // a higher level gets through
  ASSERT_TRUE(pics().Requesting());
  EXPECT_EQ(pics().Acknowledge(), 0x0B);
  pc::PortOut(0x20, 0x20);  // non-specific: ends IRQ 3, the highest in service
  EXPECT_EQ(pics().Master().Isr(), 0x10);
  EXPECT_FALSE(pics().Requesting());
  pc::PortOut(0x20, 0x20);
  ASSERT_TRUE(pics().Requesting());
  EXPECT_EQ(pics().Acknowledge(), 0x0C);
}

TEST_F(PicTest, PriorityOrderPutsTheSlaveBetweenOneAndThree) {
  Unmask(3);
  Unmask(4);
  Unmask(10);
  pics().SetIrq(4, 0, true);
  pics().SetIrq(3, 0, true);
  pics().SetIrq(10, 0, true);
  std::vector<int> order;
  while (pics().Requesting()) {
    order.push_back(pics().Acknowledge());
    // End at the slave first when the slave's level was served.
    if (order.back() >= 0x70) pc::PortOut(0xA0, 0x20);
    pc::PortOut(0x20, 0x20);
  }
  EXPECT_EQ(order, (std::vector<int>{0x72, 0x0B, 0x0C}));
}

// One 8259A alone, initialised as the BIOS does the master, everything unmasked.
class RotatingPic : public ::testing::Test {
 protected:
  void SetUp() override {
    pic.Reset();  // input lines low: each case's requests are new edges
    for (const auto& [offset, value] :
         {std::pair{0, 0x11}, {1, 0x08}, {1, 0x04}, {1, 0x01}, {1, 0}}) {
      pic.Write(static_cast<uint8_t>(offset), static_cast<uint8_t>(value));
    }
  }
  void Request(uint8_t levels) {
    for (uint8_t level = 0; level < 8; ++level) {
      if (levels & (1 << level)) pic.SetInput(level, true);
    }
  }
  // Acknowledges and ends (with the command given) every request in turn.
  std::vector<int> Serve(uint8_t eoi) {
    std::vector<int> order;
    // At most one turn each: a level served twice is a fault, not a hang.
    for (int best = pic.Best(); best >= 0 && order.size() < 8; best = pic.Best()) {
      order.push_back(best);
      pic.Acknowledge(static_cast<uint8_t>(best));
      pic.SetInput(static_cast<uint8_t>(best), false);
      pic.Write(0, eoi);
    }
    return order;
  }
  pc::Pic8259 pic;
};

TEST_F(RotatingPic, PriorityStartsAfterTheLowestLevel) {
  struct Case {
    int lowest;  // set by the set-priority command; -1: as initialised
    std::vector<int> order;
  };
  const Case cases[] = {
      {-1, {0, 1, 4, 7}}, {3, {4, 7, 0, 1}}, {0, {1, 4, 7, 0}},
      {7, {0, 1, 4, 7}},  {6, {7, 0, 1, 4}},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.lowest >= 0) pic.Write(0, static_cast<uint8_t>(0xC0 | c.lowest));
    Request(0b1001'0011);
    EXPECT_EQ(Serve(0x20), c.order) << "lowest " << c.lowest;
  }
}

TEST_F(RotatingPic, RotateOnEndOfInterruptGivesEachLevelItsTurn) {
  Request(0b0000'0110);
  pic.Acknowledge(static_cast<uint8_t>(pic.Best()));  // 1, which becomes the lowest
  pic.SetInput(1, false);
  pic.Write(0, 0xA0);  // rotate on non-specific EOI
  Request(0b0000'0011);
  EXPECT_EQ(Serve(0x20), (std::vector<int>{2, 0, 1}));
}

TEST_F(RotatingPic, InServiceLevelBlocksTheLowerRanksUnlessSpecialMask) {
  pic.Write(0, 0xC3);  // 4 is the highest, 3 the lowest
  Request(0b0000'0001);
  pic.Acknowledge(static_cast<uint8_t>(pic.Best()));  // 0 in service, rank 4
  Request(0b0000'0100);                               // 2, rank 6
  EXPECT_EQ(pic.Best(), -1);
  Request(0b0010'0000);  // 5, rank 1
  EXPECT_EQ(pic.Best(), 5);
  pic.SetInput(5, false);

  pic.Write(0, 0x68);  // special mask: only the levels in service are held
  EXPECT_EQ(pic.Best(), 2);
  pic.SetInput(2, false);
  pic.SetInput(0, false);
  Request(0b0000'0001);  // a new request of the level in service
  EXPECT_EQ(pic.Best(), -1);
}

// Level 0 in service and masked, as a handler that opens the lower levels
// leaves it: only special mask mode lets the request of level 2 through.
TEST_F(RotatingPic, SpecialMaskModeChangesOnlyWithItsEnableBit) {
  struct Case {
    bool before;
    uint8_t ocw3;
    bool after;
  };
  const Case cases[] = {
      {false, 0x68, true},  {true, 0x68, true}, {false, 0x48, false}, {true, 0x48, false},
      {false, 0x28, false}, {true, 0x28, true}, {false, 0x08, false}, {true, 0x08, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.before << ", OCW3 " << std::hex << int(c.ocw3));
    SetUp();
    Request(0b0000'0001);
    pic.Acknowledge(static_cast<uint8_t>(pic.Best()));
    pic.SetInput(0, false);
    pic.Write(1, 0x01);
    if (c.before) pic.Write(0, 0x68);
    pic.Write(0, c.ocw3);
    Request(0b0000'0100);
    EXPECT_EQ(pic.Best(), c.after ? 2 : -1);
  }
}

TEST_F(RotatingPic, NonSpecificEoiInSpecialMaskModeSkipsTheMaskedLevels) {
  struct Case {
    uint8_t mask;  // set once 1 and 4 are in service
    bool specialMask;
    int isr;  // after a non-specific EOI
  };
  const Case cases[] = {
      {0x02, true, 0x02},   // ends 4, the highest level in service that is not masked
      {0x00, true, 0x10},   // nothing masked: the highest, 1
      {0x12, true, 0x12},   // every level in service masked: nothing ends
      {0x02, false, 0x10},  // out of the mode the mask has no say
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mask " << std::hex << int(c.mask) << " special " << c.specialMask);
    SetUp();
    Request(0b0000'0010);
    pic.Acknowledge(static_cast<uint8_t>(pic.Best()));  // 1, which masks itself
    pic.SetInput(1, false);
    pic.Write(1, 0x02);
    pic.Write(0, 0x68);
    Request(0b0001'0000);
    ASSERT_EQ(pic.Best(), 4);
    pic.Acknowledge(4);
    pic.SetInput(4, false);
    pic.Write(1, c.mask);
    if (!c.specialMask) pic.Write(0, 0x48);
    pic.Write(0, 0x20);
    EXPECT_EQ(int(pic.Isr()), c.isr);
  }
}

TEST_F(PicTest, MaskedRequestWaitsAndWithdrawnRequestVanishes) {
  pics().SetIrq(4, 0, true);  // masked at boot
  EXPECT_FALSE(pics().Requesting());
  Unmask(4);
  EXPECT_TRUE(pics().Requesting());
  pics().SetIrq(4, 0, false);  // dropped before the acknowledge
  EXPECT_FALSE(pics().Requesting());
}

TEST_F(PicTest, SharedLineStaysUpWhileAnySourceDrivesIt) {
  Unmask(4);
  pics().SetIrq(4, 0, true);
  pics().SetIrq(4, 2, true);
  pics().SetIrq(4, 0, false);
  EXPECT_TRUE(pics().Requesting());
  pics().SetIrq(4, 2, false);
  EXPECT_FALSE(pics().Requesting());
}

TEST_F(PicTest, ReadsRequestAndInServiceRegistersAndPolls) {
  Unmask(4);
  pics().SetIrq(4, 0, true);
  pics().SetIrq(5, 0, true);  // masked, but requested all the same
  pc::PortOut(0x20, 0x0A);    // OCW3: read IRR
  EXPECT_EQ(pc::PortIn(0x20), 0x30);
  pc::PortOut(0x20, 0x0C);            // OCW3: poll
  EXPECT_EQ(pc::PortIn(0x20), 0x84);  // IRQ 4, acknowledged by the poll
  pc::PortOut(0x20, 0x0B);            // OCW3: read ISR
  EXPECT_EQ(pc::PortIn(0x20), 0x10);
  pc::PortOut(0x20, 0x64);  // specific EOI for level 4
  EXPECT_EQ(pc::PortIn(0x20), 0x00);
}

TEST_F(PicTest, ReinitialisationTakesNewVectorsAndAutoEoi) {
  pc::PortOut(0x20, 0x11);
  pc::PortOut(0x21, 0x50);
  pc::PortOut(0x21, 0x04);
  pc::PortOut(0x21, 0x03);            // ICW4: 8086 mode, automatic EOI
  EXPECT_EQ(pc::PortIn(0x21), 0x00);  // initialisation clears the mask
  pics().SetIrq(6, 0, true);
  EXPECT_EQ(pics().Acknowledge(), 0x56);
  EXPECT_EQ(pics().Master().Isr(), 0x00);
}

TEST_F(PicTest, IrqRunsItsHandlerAtTheNextDeliveryPoint) {
  pc::Machine& m = pc::TheMachine();
  bool enabledInside = true;
  int calls = 0;
  pc::SetIntVec(0x0B, m.Ints().RegisterNative([&](pc::Regs&) {
    ++calls;
    enabledInside = m.Ints().Enabled();
    pc::PortOut(0x20, 0x20);
  }));
  Unmask(3);
  pics().SetIrq(3, 0, true);
  pc::PortIn(0x21);
  EXPECT_EQ(calls, 0);
  pc::EnableInterrupts();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(enabledInside);
  EXPECT_EQ(pics().Master().Isr(), 0);
}

TEST_F(PicTest, UnclaimedInterruptIsEndedByTheBios) {
  Unmask(5);
  pics().SetIrq(5, 0, true);
  pc::EnableInterrupts();  // delivered to the BIOS's default handler
  EXPECT_EQ(pics().Master().Isr(), 0);
  EXPECT_EQ(pics().Master().Irr() & 0x20, 0);
}

}  // namespace
