#include "pc/interrupts.h"

#include "pc/cpu.h"
#include "support/fixture.h"

namespace {

using pc::FarPtr;
using pc::Regs;

class InterruptsTest : public MachineTest {};

// A controller with one request line, as a test stands in for the 8259s.
struct OneLine : pc::InterruptController {
  bool request = false;
  uint8_t vector = 0x0C;
  bool Requesting() override { return request; }
  uint8_t Acknowledge() override {
    // Dropping the request here makes one request give one delivery.
    request = false;
    return vector;
  }
};

TEST_F(InterruptsTest, VectorsSavedReplacedAndRestoredAsPlainValues) {
  int calls = 0;
  const FarPtr mine = pc::TheMachine().Ints().RegisterNative([&](Regs& r) {
    ++calls;
    r.ax = 0x1234;
  });
  const FarPtr saved = pc::GetIntVec(0x60);
  pc::SetIntVec(0x60, mine);
  // Each vector takes four bytes in segment 0, offset first: 60h has its offset at 0x180 and its
  // segment at 0x182.
  EXPECT_EQ(pc::PeekW(0, 0x60 * 4), mine.offset);
  EXPECT_EQ(pc::PeekW(0, 0x60 * 4 + 2), mine.segment);
  Regs r;
  pc::Intr(0x60, r);
  EXPECT_EQ(r.ax, 0x1234);
  pc::SetIntVec(0x60, saved);
  r.ax = 0;
  pc::Intr(0x60, r);  // back to the empty vector: a bare IRET
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(calls, 1);
}

TEST_F(InterruptsTest, IrqHeldWhileDisabledAndDeliveredWhenEnabled) {
  OneLine pic;
  pc::Machine& m = pc::TheMachine();
  m.Ints().SetController(&pic);
  bool flagInHandler = true;
  int calls = 0;
  pc::SetIntVec(0x0C, m.Ints().RegisterNative([&](Regs&) {
    ++calls;
    flagInHandler = m.Ints().Enabled();
  }));

  // The first call returns true and the second false, so restoring inner keeps interrupts off and
  // only outer lets the request in.
  const bool outer = pc::DisableInterrupts();
  const bool inner = pc::DisableInterrupts();
  pic.request = true;
  pc::Peek(0x40, 0x6C);  // delivery points while disabled take nothing
  pc::PortIn(0x3F8);
  pc::RestoreInterrupts(inner);  // still disabled: nested
  EXPECT_EQ(calls, 0);
  pc::RestoreInterrupts(outer);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(flagInHandler);
  EXPECT_TRUE(m.Ints().Enabled());
  // The controller lives on this test's stack, so it is detached before it goes away.
  m.Ints().SetController(nullptr);
}

TEST_F(InterruptsTest, ModelByteFollowsTheConfiguration) {
  EXPECT_EQ(pc::Peek(0xF000, 0xFFFE), 0xFC);
  auto config = pc::MachineConfig::ForTests();
  config.model = pc::Model::Ps2;
  Boot(config);
  EXPECT_EQ(pc::Peek(0xF000, 0xFFFE), 0xF8);
}

}  // namespace
