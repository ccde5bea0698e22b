/*
 * Tests the run-time heap, in which GetMem and FreeMem share out a fixed area of 12000 bytes and
 * MemAvail and MaxAvail measure what is free. A request that fails asks the heapError hook first;
 * if that does not settle it, or if a free is wrong, a run-time error ends the program and
 * RunProgram returns its number. StartHeap makes the whole area free again, so tests with several
 * cases call it before each.
 */
#include "rtl/heap.h"

#include <cstring>
#include <vector>

#include "rtl/dataseg.h"
#include "rtl_fixture.h"

namespace {

class HeapTest : public RtlTest {
 protected:
  void SetUp() override {
    RtlTest::SetUp();
    rtl::StartHeap();
  }
  static uintptr_t At(void* p) { return reinterpret_cast<uintptr_t>(p); }
};

int hookCalls = 0;
uint16_t hookSize = 0;
// The answer 1 makes GetMem return nullptr, whereas the 0 of EndProgram lets error 203 follow. The
// size arrives as requested, 1001, not rounded.
int ReturnNil(uint16_t size) {
  ++hookCalls;
  hookSize = size;
  return 1;
}
int EndProgram(uint16_t) {
  ++hookCalls;
  return 0;
}

TEST_F(HeapTest, WholeHeapIsTwelveThousandBytesInMachineMemory) {
  EXPECT_EQ(rtl::MemAvail(), 12000u);
  EXPECT_EQ(rtl::MaxAvail(), 12000u);
  void* all = rtl::GetMem(12000);
  ASSERT_NE(all, nullptr);
  const pc::FarPtr far = rtl::FarOf(all);
  EXPECT_EQ(far.segment, rtl::DataSegment());
  std::memset(all, 0xA5, 12000);  // all of it is ours: ASan would object otherwise
  EXPECT_EQ(pc::Peek(far.segment, far.offset + 11999), 0xA5);
  EXPECT_EQ(rtl::MemAvail(), 0u);
  rtl::FreeMem(all, 12000);
  EXPECT_EQ(rtl::MaxAvail(), 12000u);
}

TEST_F(HeapTest, RequestsTakeWholeUnitsFirstFit) {
  // Sizes round up to units of eight: 1, 9 and 8 take 8, 16 and 8 bytes, 32 in all.
  void* a = rtl::GetMem(1);
  void* b = rtl::GetMem(9);
  void* c = rtl::GetMem(8);
  EXPECT_EQ(At(b) - At(a), 8u);
  EXPECT_EQ(At(c) - At(b), 16u);
  EXPECT_EQ(rtl::MemAvail(), 12000u - 32u);
  // FreeMem must round the 9 as GetMem did, or the hole would not be the 16 bytes that the next
  // two requests fill.
  rtl::FreeMem(b, 9);
  EXPECT_EQ(rtl::MaxAvail(), 12000u - 32u) << "the hole is smaller than the rest";
  EXPECT_EQ(rtl::GetMem(4), b) << "first fit takes the hole";
  EXPECT_EQ(rtl::GetMem(8), static_cast<uint8_t*>(b) + 8) << "and what is left of it";
  EXPECT_EQ(rtl::GetMem(0), nullptr);
}

TEST_F(HeapTest, FreedNeighboursMergeWhateverTheOrder) {
  // The order 0, 2, 1 leaves two separate holes that the middle block has to join into one.
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}};
  for (const auto& order : orders) {
    rtl::StartHeap();
    void* blocks[3] = {rtl::GetMem(4000), rtl::GetMem(4000), rtl::GetMem(4000)};
    for (int i : order) rtl::FreeMem(blocks[i], 4000);
    EXPECT_EQ(rtl::MaxAvail(), 12000u);
    EXPECT_EQ(rtl::Heap().freeList.size(), 1u);
  }
}

TEST_F(HeapTest, FailedRequestIsErrorTwoHundredThreeAtTheCaller) {
  hookCalls = 0;
  for (rtl::HeapErrorHook hook : {rtl::HeapErrorHook{nullptr}, EndProgram}) {
    rtl::StartSystem();
    rtl::StartHeap();
    rtl::Heap().heapError = hook;
    uint32_t line = 0;
    const int code = rtl::RunProgram([&] {
      rtl::GetMem(6000);
      // The expected line is the one right after this statement, so the failing GetMem must stay
      // directly below it.
      line = __LINE__ + 1;
      rtl::GetMem(6001);
      ADD_FAILURE() << "GetMem returned";
    });
    EXPECT_EQ(code, 203);
    EXPECT_EQ(rtl::System().errorAddr.offset, line);
  }
  // The first pass has no hook, so only EndProgram was called.
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(HeapTest, HookAnsweringOneGivesNoBlockAndLeavesTheHeap) {
  rtl::Heap().heapError = ReturnNil;
  hookCalls = 0;
  void* big = rtl::GetMem(11000);
  // 1000 bytes are left, and 1001 rounds up to 1008.
  EXPECT_EQ(rtl::GetMem(1001), nullptr);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(hookSize, 1001);
  EXPECT_EQ(rtl::MemAvail(), 1000u);
  EXPECT_NE(rtl::GetMem(1000), nullptr) << "what is left is still there";
  rtl::FreeMem(big, 11000);
}

TEST_F(HeapTest, FreeingWhatIsNotAllocatedIsErrorTwoHundredFour) {
  static uint8_t outside[16];
  // In turn: memory outside the heap, a block freed twice, a block partly free already, and an
  // address three bytes off the unit boundary.
  const std::vector<std::function<void()>> misuses = {
      [] { rtl::FreeMem(outside, 16); },
      [] {
        void* p = rtl::GetMem(16);
        rtl::FreeMem(p, 16);
        rtl::FreeMem(p, 16);
      },
      [] {
        void* p = rtl::GetMem(32);
        rtl::FreeMem(static_cast<uint8_t*>(p) + 8, 8);
        rtl::FreeMem(p, 32);  // overlaps the block freed above
      },
      [] { rtl::FreeMem(static_cast<uint8_t*>(rtl::GetMem(16)) + 3, 8); },
  };
  for (size_t i = 0; i < misuses.size(); ++i) {
    rtl::StartSystem();
    rtl::StartHeap();
    EXPECT_EQ(rtl::RunProgram(misuses[i]), 204) << "misuse " << i;
  }
}

}  // namespace
