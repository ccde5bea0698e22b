/*
 * Makes the DOS memory calls through interrupt 21h and then reads the memory control blocks (MCBs)
 * straight out of memory, so that both the returned registers and the chain left behind are
 * checked. Segments and sizes count 16-byte paragraphs, and a block's MCB takes the one paragraph
 * just below it, which explains the many offsets by one. The last test turns to file handles and
 * follows several that share one open file.
 */
#include "pc/abi/dos.h"
#include "pc/dos_fixture.h"

namespace {

class DosMemoryTest : public DosTest {
 protected:
  uint16_t Psp() { return Dos().PspSegment(); }
  // The free block that follows the program's own at boot.
  uint16_t FirstFree() { return static_cast<uint16_t>(Psp() + 0x1010); }
  // FirstFree() is the segment of the free block's MCB, not of its memory; the extra 1 takes that
  // paragraph off what lies below 0xA000.
  uint16_t FreeAtBoot() { return static_cast<uint16_t>(0xA000 - FirstFree() - 1); }
  pc::Regs Allocate(uint16_t paragraphs) {
    pc::Regs r;
    r.bx = paragraphs;
    return Int21(pc::DosFn::Allocate, r);
  }
  pc::Regs Free(uint16_t segment) {
    pc::Regs r;
    r.es = segment;
    return Int21(pc::DosFn::Free, r);
  }
  pc::Regs Resize(uint16_t segment, uint16_t paragraphs) {
    pc::Regs r;
    r.es = segment;
    r.bx = paragraphs;
    return Int21(pc::DosFn::Resize, r);
  }
  // Asks for 0xFFFF paragraphs, more than can exist below 0xA000, so the call has to fail and hand
  // back the largest free block in BX.
  uint16_t Largest() {
    const pc::Regs r = Allocate(0xFFFF);
    EXPECT_TRUE(r.Carry());
    EXPECT_EQ(r.ax, pc::DosError::InsufficientMemory);
    return r.bx;
  }
  // These take the block's own segment, as Allocate returns it. The MCB has its type at byte 0
  // ('M' when another block follows, 'Z' for the last), the owner at 1 (0 when free) and the size
  // at 3.
  uint8_t Type(uint16_t segment) { return pc::Peek(segment - 1, 0); }
  uint16_t Owner(uint16_t segment) { return pc::PeekW(segment - 1, 1); }
  uint16_t Size(uint16_t segment) { return pc::PeekW(segment - 1, 3); }
};

TEST_F(DosMemoryTest, BlocksComeFirstFitOwnedByTheProgram) {
  EXPECT_EQ(Largest(), FreeAtBoot());
  const pc::Regs a = Allocate(0x100);
  ASSERT_FALSE(a.Carry());
  EXPECT_EQ(a.ax, FirstFree() + 1);
  EXPECT_EQ(Type(a.ax), 'M');
  EXPECT_EQ(Owner(a.ax), Psp());
  EXPECT_EQ(Size(a.ax), 0x100);
  const pc::Regs b = Allocate(0x20);
  EXPECT_EQ(b.ax, a.ax + 0x101);
  EXPECT_EQ(Largest(), FreeAtBoot() - 0x101 - 0x21);
  // The last block stays the last.
  const uint16_t rest = b.ax + 0x21;
  EXPECT_EQ(Type(rest), 'Z');
  EXPECT_EQ(rest + Size(rest), 0xA000);

  EXPECT_FALSE(Free(a.ax).Carry());
  EXPECT_EQ(Owner(a.ax), 0);
  EXPECT_EQ(Allocate(0x80).ax, a.ax);  // the hole first
  EXPECT_EQ(Size(a.ax), 0x80);
  // The 0x100 hole splits into 0x80 used, one paragraph of MCB at a + 0x80 and 0x7F free from a +
  // 0x81.
  EXPECT_EQ(Owner(a.ax + 0x81), 0);  // the rest of it, free
  EXPECT_EQ(Size(a.ax + 0x81), 0x100 - 0x80 - 1);
  EXPECT_EQ(Allocate(FreeAtBoot()).bx, Largest());
}

TEST_F(DosMemoryTest, FreeNeighboursAreMergedWhenMemoryIsNextAskedFor) {
  const uint16_t a = Allocate(0x10).ax;
  const uint16_t b = Allocate(0x10).ax;
  const uint16_t c = Allocate(0x10).ax;
  Free(a);
  Free(b);
  EXPECT_EQ(Size(a), 0x10);  // freeing alone merges nothing
  // 0x21 is 0x10 + 0x10 and the MCB between them, so it fits at a only if both blocks have become
  // one.
  const pc::Regs both = Allocate(0x21);
  EXPECT_EQ(both.ax, a);
  EXPECT_EQ(Size(a), 0x21);
  EXPECT_EQ(Owner(c), Psp());
}

TEST_F(DosMemoryTest, ResizeShrinksGrowsAndSaysHowFarItCould) {
  const uint16_t a = Allocate(0x100).ax;
  const uint16_t b = Allocate(0x10).ax;
  ASSERT_FALSE(Free(b).Carry());
  EXPECT_FALSE(Resize(a, 0x40).Carry());
  EXPECT_EQ(Size(a), 0x40);
  EXPECT_EQ(Owner(a + 0x41), 0);
  EXPECT_FALSE(Resize(a, 0x100).Carry());  // back over its own freed tail
  EXPECT_EQ(Size(a), 0x100);
  // Too far: DOS makes it as large as it can and says so.
  const pc::Regs r = Resize(a, 0xFFFF);
  // The call fails and still changes the block, so a set carry does not mean that the old size
  // stands.
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.ax, pc::DosError::InsufficientMemory);
  EXPECT_EQ(r.bx, FreeAtBoot());
  EXPECT_EQ(Size(a), FreeAtBoot());
  EXPECT_EQ(Type(a), 'Z');
  // The program's own block gives its tail back.
  EXPECT_FALSE(Resize(Psp(), 0x600).Carry());
  EXPECT_EQ(Owner(Psp() + 0x601), 0);
  EXPECT_EQ(Size(Psp() + 0x601), 0x1010 - 0x600 - 1);
}

TEST_F(DosMemoryTest, BadBlocksAndABrokenChainGetDosErrors) {
  const uint16_t a = Allocate(0x10).ax;
  const uint16_t b = Allocate(0x10).ax;
  struct Case {
    const char* what;
    pc::Regs r;
    uint16_t error;
  } bad[] = {
      {"free inside a block", Free(a + 1), pc::DosError::InvalidBlock},
      {"resize inside a block", Resize(a + 3, 1), pc::DosError::InvalidBlock},
      {"free segment 0", Free(0), pc::DosError::InvalidBlock},
  };
  for (const Case& c : bad) {
    EXPECT_TRUE(c.r.Carry()) << c.what;
    EXPECT_EQ(c.r.ax, c.error) << c.what;
  }
  pc::Poke(b - 1, 0, 'X');  // a program wrote over an MCB
  pc::Regs r = Allocate(0x10);
  EXPECT_TRUE(r.Carry());
  EXPECT_EQ(r.ax, pc::DosError::ArenaTrashed);
  EXPECT_EQ(Allocate(0xFFFF).ax, pc::DosError::ArenaTrashed);
  EXPECT_EQ(Free(b).ax, pc::DosError::InvalidBlock);
  Free(a);
  // a's own MCB is still whole; growing from 0x10 to 0x20 is what runs into the broken one.
  EXPECT_EQ(Resize(a, 0x20).ax, pc::DosError::ArenaTrashed);  // it would take b's place
}

TEST_F(DosMemoryTest, ListOfListsLeadsToTheWholeChain) {
  const uint16_t a = Allocate(0x10).ax;
  const pc::Regs r = Int21(pc::DosFn::ListOfLists);
  EXPECT_FALSE(r.Carry());
  // The first MCB's segment is the word just before the list, hence the offset below BX.
  uint16_t mcb = pc::PeekW(r.es, static_cast<uint16_t>(r.bx - 2));
  EXPECT_EQ(mcb, 0x0800);
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(pc::TheMachine().Mem().At(r.es, r.bx + 0x2C)), 8),
      "NUL     ");
  std::vector<std::pair<uint16_t, uint16_t>> chain;  // owner, segment
  for (;;) {
    chain.emplace_back(pc::PeekW(mcb, 1), mcb + 1);
    if (pc::Peek(mcb, 0) == 'Z') break;
    ASSERT_EQ(pc::Peek(mcb, 0), 'M');
    // The next MCB comes after this one's paragraph and its block: from a - 1 with size 0x10 that
    // is a + 0x10, whose memory starts at the a + 0x11 expected below.
    mcb = static_cast<uint16_t>(mcb + 1 + pc::PeekW(mcb, 3));
  }
  EXPECT_EQ(mcb + 1 + pc::PeekW(mcb, 3), 0xA000);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {Psp(), Dos().EnvironmentSegment()}, {Psp(), Psp()}, {Psp(), a}, {0, a + 0x11}};
  EXPECT_EQ(chain, expected);
}

TEST_F(DosMemoryTest, DuplicatedHandlesShareTheFileAndItsPointer) {
  MakeFile("f", "");
  const uint16_t file = Dos().CreateFile("F", 0).value;
  pc::Regs r;
  r.bx = file;
  r = Int21(pc::DosFn::DuplicateHandle, r);
  ASSERT_FALSE(r.Carry());
  const uint16_t copy = r.ax;
  EXPECT_NE(copy, file);
  // Standard output saved, then pointed at the file, then put back.
  r = {};
  r.bx = 1;
  const uint16_t savedOut = Int21(pc::DosFn::DuplicateHandle, r).ax;
  r = {};
  r.bx = file;
  r.cx = 1;
  EXPECT_FALSE(Int21(pc::DosFn::ForceDuplicateHandle, r).Carry());
  const uint8_t text[] = {'a', 'b', 'c'};
  // Handle 1 writes "ab", the copy adds "c" where that ended, and handle 1 then puts "a" after it:
  // "abca" shows that one file pointer serves them all.
  EXPECT_EQ(Dos().WriteFile(1, text, 2).value, 2);
  EXPECT_EQ(Dos().WriteFile(copy, text + 2, 1).value, 1);
  EXPECT_EQ(Dos().CloseFile(file), 0);
  EXPECT_EQ(Dos().WriteFile(1, text, 1).value, 1);  // still open through its copies
  r = {};
  r.bx = savedOut;
  r.cx = 1;
  EXPECT_FALSE(Int21(pc::DosFn::ForceDuplicateHandle, r).Carry());
  Dos().CloseFile(savedOut);
  Dos().CloseFile(copy);
  EXPECT_EQ(HostText("f"), "abca");
  EXPECT_EQ(Dos().GetDeviceInfo(1).value, pc::DeviceInfo::Console);

  // Handle 9 is not open; in the last case the source, 1, is valid, so the error comes from the
  // target, 20.
  for (auto [ah, bx, cx] : {std::tuple{pc::DosFn::DuplicateHandle, 9, 0},
                            std::tuple{pc::DosFn::ForceDuplicateHandle, 9, 1},
                            std::tuple{pc::DosFn::ForceDuplicateHandle, 1, 20}}) {
    r = {};
    r.bx = static_cast<uint16_t>(bx);
    r.cx = static_cast<uint16_t>(cx);
    r = Int21(ah, r);
    EXPECT_TRUE(r.Carry());
    EXPECT_EQ(r.ax, pc::DosError::InvalidHandle);
  }
}

}  // namespace
