/*
 * Checks block writes and moves in emulated memory addressed by segment and offset. Put and Get
 * work through single-byte Poke and Peek with the offset cut to 16 bits, so they wrap at 64K and
 * measure the block calls independently.
 */
#include <string>

#include "pc/cpu.h"
#include "support/fixture.h"

namespace {

class BlockTest : public MachineTest {
 protected:
  static constexpr uint16_t kSeg = 0x2000;
  static void Put(uint16_t off, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      pc::Poke(kSeg, static_cast<uint16_t>(off + i), bytes[i]);
  }
  static std::string Get(uint16_t off, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i)
      s += static_cast<char>(pc::Peek(kSeg, static_cast<uint16_t>(off + i)));
    return s;
  }
};

TEST_F(BlockTest, PokeBlockWrapsInsideTheSegment) {
  const uint8_t bytes[] = {'w', 'x', 'y', 'z'};
  pc::PokeBlock(kSeg, 0x0100, bytes, 4);
  EXPECT_EQ(Get(0x0100, 4), "wxyz");
  pc::PokeBlock(kSeg, 0xFFFE, bytes, 4);
  EXPECT_EQ(Get(0xFFFE, 4), "wxyz");  // 0xFFFE, 0xFFFF, then 0x0000 of the same segment
  // The linear address just after kSeg:0xFFFF. A write that ran on past the segment would leave
  // 'y' here.
  EXPECT_EQ(pc::Peek(kSeg + 0x1000, 0x0000), 0);
}

TEST_F(BlockTest, MoveBlockCopiesForwardByteByByte) {
  struct Case {
    uint16_t to, from;
    size_t count;
    std::string before, after;  // the bytes at 0x10 before and after
  };
  // In the third case each byte read is the one just written, so 'a' fills 0x11 to 0x15.
  const Case cases[] = {
      {0x18, 0x10, 4, "abcd....efgh", "abcd....abcd"},
      {0x10, 0x12, 6, "abcdefgh", "cdefghgh"},  // down over itself: the bytes move
      {0x11, 0x10, 5, "ab......", "aaaaaa.."},  // up over itself: the first byte repeats
      {0x10, 0x10, 3, "abc", "abc"},
  };
  for (const Case& c : cases) {
    Put(0x10, c.before);
    pc::MoveBlock(kSeg, c.to, kSeg, c.from, c.count);
    EXPECT_EQ(Get(0x10, c.after.size()), c.after) << c.before;
  }
  // Now the source wraps: "rs" lies at offsets 0 and 1.
  Put(0xFFFE, "pqrs");
  pc::MoveBlock(kSeg, 0x0200, kSeg, 0xFFFE, 4);
  EXPECT_EQ(Get(0x0200, 4), "pqrs");
}

}  // namespace
