/*
 * Calls the XMS driver the way a DOS program does: int 2Fh hands out the entry point, and a far
 * call there with the function in AH does the work. The helpers wrap that path, and the tests read
 * success from AX and the error code from BL. The expected free sizes rest on a test machine with
 * 4096 KB of extended memory.
 */
#include "pc/abi/xms.h"

#include <string>

#include "pc/cpu.h"
#include "pc/interrupts.h"
#include "support/fixture.h"

namespace {

class XmsTest : public MachineTest {
 protected:
  static constexpr uint16_t kData = 0x9000;
  // The 16-byte move request lies at linear 0x8F000, below the data at 0x90000, so filling or
  // clearing the data leaves it alone.
  static constexpr uint16_t kMoveBlock = 0x8F00;

  pc::FarPtr Entry() {
    pc::Regs r;
    r.ax = pc::XmsMultiplex::EntryPoint;
    pc::Intr(0x2F, r);
    return pc::FarPtr{r.bx, r.es};
  }
  pc::Regs Xms(uint8_t ah, pc::Regs r = {}) {
    r.SetAh(ah);
    pc::TheMachine().Ints().Call(Entry(), r);
    return r;
  }
  uint16_t Allocate(uint16_t kb) {
    pc::Regs r;
    r.dx = kb;
    r = Xms(pc::XmsFn::Allocate, r);
    EXPECT_EQ(r.ax, 1);
    return r.dx;
  }
  // Handle 0 means conventional memory, and its offset is then a segment:offset pair as Far()
  // packs it; for an allocated handle it is a byte offset into the block. The driver finds the
  // request through DS:SI.
  pc::Regs Move(uint32_t length, uint16_t fromHandle, uint32_t from, uint16_t toHandle,
                uint32_t to) {
    pc::PokeD(kMoveBlock, 0, length);
    pc::PokeW(kMoveBlock, 4, fromHandle);
    pc::PokeD(kMoveBlock, 6, from);
    pc::PokeW(kMoveBlock, 10, toHandle);
    pc::PokeD(kMoveBlock, 12, to);
    pc::Regs r;
    r.ds = kMoveBlock;
    r.si = 0;
    return Xms(pc::XmsFn::Move, r);
  }
  static uint32_t Far(uint16_t seg, uint16_t off) {
    return (static_cast<uint32_t>(seg) << 16) | off;
  }
};

TEST_F(XmsTest, TheDriverAnswersOnTheMultiplexInterrupt) {
  pc::Regs r;
  r.ax = pc::XmsMultiplex::InstallCheck;
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.Al(), 0x80);
  const pc::Regs v = Xms(pc::XmsFn::Version);
  EXPECT_EQ(v.ax, 0x0300);
  const pc::Regs q = Xms(pc::XmsFn::QueryFree);
  EXPECT_EQ(q.ax, 4096);
  EXPECT_EQ(q.dx, 4096);
  EXPECT_EQ(q.Bl(), 0);
  // The idle call behind it still works.
  r = {};
  r.ax = 0x1680;
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.Al(), 0);
}

TEST_F(XmsTest, MovesRoundTripConventionalMemoryExactly) {
  const uint16_t handle = Allocate(100);
  EXPECT_EQ(Xms(pc::XmsFn::QueryFree).dx, 4096 - 100);
  // The i >> 8 term makes the 256-byte pages differ, as i * 7 alone repeats: byte 0 holds 0, byte
  // 0x100 holds 1.
  for (uint16_t i = 0; i < 0x8000; ++i) pc::Poke(kData, i, static_cast<uint8_t>(i * 7 + (i >> 8)));
  ASSERT_EQ(Move(0x8000, 0, Far(kData, 0), handle, 0x10000).ax, 1);
  ASSERT_EQ(Move(0x100, 0, Far(kData, 0), handle, 100 * 1024 - 0x100).ax, 1);  // up to its end
  // Cleared so that the comparison passes only on bytes that came back from the block.
  for (uint16_t i = 0; i < 0x8000; ++i) pc::Poke(kData, i, 0);
  ASSERT_EQ(Move(0x8000, handle, 0x10000, 0, Far(kData, 0)).ax, 1);
  for (uint16_t i = 0; i < 0x8000; ++i) {
    ASSERT_EQ(pc::Peek(kData, i), static_cast<uint8_t>(i * 7 + (i >> 8))) << i;
  }
  pc::Regs r;
  r.dx = handle;
  EXPECT_EQ(Xms(pc::XmsFn::Free, r).ax, 1);
  EXPECT_EQ(Xms(pc::XmsFn::QueryFree).dx, 4096);
}

TEST_F(XmsTest, BadRequestsFailWithTheirErrorInBl) {
  const uint16_t handle = Allocate(1);
  pc::Regs big;
  big.dx = 5000;
  pc::Regs locked;
  locked.dx = handle;
  // The calls run in list order while the table is built, so the unlock is tried before the last
  // entry locks the block. The block has 1024 bytes: two bytes from 1023 end one past it.
  struct Case {
    const char* what;
    pc::Regs r;
    uint8_t error;
  } cases[] = {
      {"more than there is", Xms(pc::XmsFn::Allocate, big), 0xA0},
      {"odd length", Move(3, 0, Far(kData, 0), handle, 0), 0xA7},
      {"past the block's end", Move(2, 0, Far(kData, 0), handle, 1023), 0xA6},
      {"unknown source", Move(2, 9, 0, handle, 0), 0xA3},
      {"unknown destination", Move(2, 0, Far(kData, 0), 9, 0), 0xA5},
      {"free an unknown handle",
       [&] {
         pc::Regs r;
         r.dx = 9;
         return Xms(pc::XmsFn::Free, r);
       }(),
       0xA2},
      {"unlock what is not locked", Xms(pc::XmsFn::Unlock, locked), 0xAA},
      {"free a locked block",
       [&] {
         Xms(pc::XmsFn::Lock, locked);
         return Xms(pc::XmsFn::Free, locked);
       }(),
       0xAB},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.ax, 0) << c.what;
    EXPECT_EQ(c.r.Bl(), c.error) << c.what;
  }
}

TEST_F(XmsTest, SizeZeroMeansNoDriver) {
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.xmsKb = 0;
  Boot(config);
  pc::Regs r;
  r.ax = pc::XmsMultiplex::InstallCheck;
  pc::Intr(0x2F, r);
  EXPECT_NE(r.Al(), 0x80);
}

}  // namespace
