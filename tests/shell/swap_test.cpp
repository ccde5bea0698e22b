#include <filesystem>

#include "shell/swapmask.h"
#include "swap_fixture.h"

namespace {

using shell::RunProgram;

std::vector<std::string> Listing(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// The door's blocks come back byte for byte although the program wrote over
// everything the door gave up; the store holds them in their order.
TEST_F(SwapTest, ASwapFileRoundTripsTheDoorsMemory) {
  GiveTheDoorState();
  const std::vector<DoorBlock> before = DoorBlocks();
  ASSERT_EQ(before.size(), 3u);  // environment, program block, the extra block

  const uint16_t result = RunProgram("D:\\SCRIBBLE.COM", "", 0x0207, 0xFFFF, true);
  EXPECT_EQ(result, kExitCode);
  ASSERT_TRUE(seen.ran);
  EXPECT_GT(seen.scribbled, 0x8000u);
  EXPECT_EQ(seen.doorEnvironment, 0);  // the door's own environment was swapped out too
  EXPECT_EQ(seen.environment.substr(0, 12), std::string("COMSPEC=D:\\C"));
  EXPECT_NE(seen.environment.find(std::string("PROMPT=$p$g\0", 12)), std::string::npos);
  // 58h paragraphs and the environment copy after them.
  const uint16_t envParagraphs =
      static_cast<uint16_t>(((shell::EnvTableBlock().size() + 1) / 2 + 7) / 8);
  EXPECT_EQ(seen.doorBlockSize, 0x58 + envParagraphs);
  EXPECT_EQ(seen.swapName.rfind("D:\\TMP\\", 0), 0u) << seen.swapName;
  ASSERT_EQ(atHandOver.size(), 3u);
  const std::string expected = ExpectedStore(atHandOver, 0);
  const auto diff = std::mismatch(expected.begin(), expected.end(), seen.swapFile.begin(), seen.swapFile.end());
  EXPECT_TRUE(diff.first == expected.end()) << "the store differs at byte " << std::hex << (diff.first - expected.begin());

  const std::vector<DoorBlock> after = DoorBlocks();
  ExpectSameBlocks(after, atHandOver);
  ExpectSamePsp(after, before);
  EXPECT_TRUE(Listing(dir.Host("TMP")).empty());  // the swap file is gone
}

}  // namespace
