/*
 * Calls the expanded memory manager as a DOS program does: the function number goes in AH, an
 * interrupt is made, and the status comes back in AH. Allocated pages are seen through the page
 * frame, a 64 KB window of four 16 KB slots, so the tests map a logical page into a slot and then
 * peek or poke the frame's segment. The counts expect a machine with 1024 KB, or 64 pages, all
 * free when a test starts.
 */
#include "pc/abi/ems.h"

#include <string>

#include "pc/cpu.h"
#include "support/fixture.h"

namespace {

class EmsTest : public MachineTest {
 protected:
  pc::Regs Ems(uint8_t ah, pc::Regs r = {}) {
    r.SetAh(ah);
    pc::Intr(pc::kEmsInt, r);
    return r;
  }
  // How a program finds the manager: the name in the vector's segment.
  std::string DeviceName() {
    const pc::FarPtr v = pc::GetIntVec(pc::kEmsInt);
    std::string name;
    for (uint16_t i = 0; i < 8; ++i) name += static_cast<char>(pc::Peek(v.segment, 10 + i));
    return name;
  }
  // Only for requests that should succeed; a failed one is reported but still returns whatever DX
  // holds.
  uint16_t Allocate(uint16_t pages) {
    pc::Regs r;
    r.bx = pages;
    r = Ems(pc::EmsFn::Allocate, r);
    EXPECT_EQ(r.Ah(), pc::EmsStatus::Ok);
    return r.dx;
  }
  uint8_t Map(uint8_t physical, uint16_t logical, uint16_t handle) {
    pc::Regs r;
    r.SetAl(physical);
    r.bx = logical;
    r.dx = handle;
    return Ems(pc::EmsFn::MapPage, r).Ah();
  }
};

TEST_F(EmsTest, TheManagerIsFoundAndDescribesItself) {
  EXPECT_EQ(DeviceName(), "EMMXXXX0");
  EXPECT_EQ(Ems(pc::EmsFn::Status).Ah(), 0);
  const pc::Regs version = Ems(pc::EmsFn::Version);
  EXPECT_EQ(version.Ah(), 0);
  EXPECT_EQ(version.Al(), 0x40);
  const pc::Regs frame = Ems(pc::EmsFn::PageFrame);
  EXPECT_EQ(frame.Ah(), 0);
  EXPECT_GE(frame.bx, 0xC000);  // in the upper memory area, 64 KB below the BIOS
  EXPECT_LE(frame.bx, 0xE000);
  const pc::Regs counts = Ems(pc::EmsFn::PageCounts);
  EXPECT_EQ(counts.dx, 1024 / 16);
  EXPECT_EQ(counts.bx, 1024 / 16);
}

// The manager's pages are not cleared before they are first handed out.
TEST_F(EmsTest, AnAllocatedPageReadsZeroWhateverItHeldBefore) {
  const uint16_t frame = Ems(pc::EmsFn::PageFrame).bx;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "never used" : "freed by another handle");
    // Taking all 64 pages makes the second round get the very pages the first left marked with
    // 0xAA, in whatever order the manager hands them out.
    const uint16_t handle = Allocate(64);
    for (uint16_t page = 0; page < 64; ++page) {
      ASSERT_EQ(Map(0, page, handle), 0);
      for (uint16_t i = 0; i < 16384; i += 509) {
        ASSERT_EQ(pc::Peek(frame, i), 0) << "page " << page << " byte " << i;
        pc::Poke(frame, i, 0xAA);
      }
    }
    pc::Regs r;
    r.dx = handle;
    ASSERT_EQ(Ems(pc::EmsFn::Free, r).Ah(), pc::EmsStatus::Ok);
  }
}

TEST_F(EmsTest, PagesRoundTripThroughOneWindow) {
  const uint16_t frame = Ems(pc::EmsFn::PageFrame).bx;
  const uint16_t handle = Allocate(3);
  EXPECT_EQ(Ems(pc::EmsFn::PageCounts).bx, 64 - 3);
  for (uint16_t page = 0; page < 3; ++page) {
    ASSERT_EQ(Map(0, page, handle), 0);
    // Each page gets its own pattern: offset 0 holds 0, 31 and 62 for pages 0, 1 and 2.
    for (uint16_t i = 0; i < 16384; i += 997)
      pc::Poke(frame, i, static_cast<uint8_t>(page * 31 + i));
  }
  // With the window unmapped in between, the values read below must come from the pages
  // themselves.
  ASSERT_EQ(Map(0, pc::kEmsUnmapPage, handle), 0);
  for (uint16_t page : {2, 0, 1}) {
    ASSERT_EQ(Map(0, page, handle), 0);
    for (uint16_t i = 0; i < 16384; i += 997) {
      ASSERT_EQ(pc::Peek(frame, i), static_cast<uint8_t>(page * 31 + i)) << page << " " << i;
    }
  }
  // Another physical page shows its own window of the frame.
  ASSERT_EQ(Map(3, 2, handle), 0);
  // Slot 3 starts at 3 * 16384 = 0xC000 in the frame, and logical page 2 has 62 in its first byte.
  EXPECT_EQ(pc::Peek(frame, 0xC000), static_cast<uint8_t>(2 * 31));
  pc::Regs r;
  r.dx = handle;
  EXPECT_EQ(Ems(pc::EmsFn::HandlePages, r).bx, 3);
  EXPECT_EQ(Ems(pc::EmsFn::Free, r).Ah(), 0);
  EXPECT_EQ(Ems(pc::EmsFn::PageCounts).bx, 64);
}

TEST_F(EmsTest, RequestsItCannotMeetGetTheirStatus) {
  // Holding 60 of 64 pages leaves 4, so a request for 5 is more than free (0x88) and one for 65
  // more than exist (0x87). The handle's logical pages run from 0 to 59, which makes 60 the first
  // one outside.
  const uint16_t handle = Allocate(60);
  struct Case {
    const char* what;
    uint8_t status;
    uint8_t expected;
  } cases[] = {
      {"zero pages",
       [&] {
         pc::Regs r;
         r.bx = 0;
         return Ems(pc::EmsFn::Allocate, r).Ah();
       }(),
       0x89},
      {"more than exist",
       [&] {
         pc::Regs r;
         r.bx = 65;
         return Ems(pc::EmsFn::Allocate, r).Ah();
       }(),
       0x87},
      {"more than free",
       [&] {
         pc::Regs r;
         r.bx = 5;
         return Ems(pc::EmsFn::Allocate, r).Ah();
       }(),
       0x88},
      {"map past the handle's pages", Map(0, 60, handle), 0x8A},
      {"map a fifth physical page", Map(4, 0, handle), 0x8B},
      {"map an unknown handle", Map(0, 0, 77), 0x83},
      {"free an unknown handle",
       [&] {
         pc::Regs r;
         r.dx = 77;
         return Ems(pc::EmsFn::Free, r).Ah();
       }(),
       0x83},
      {"an unknown function", Ems(0x3F).Ah(), 0x84},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
}

TEST_F(EmsTest, SizeZeroMeansNoManager) {
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.emsKb = 0;
  Boot(config);
  EXPECT_NE(DeviceName(), "EMMXXXX0");
  EXPECT_EQ(pc::GetIntVec(pc::kEmsInt), pc::FarPtr{});
}

}  // namespace
