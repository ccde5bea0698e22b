// The board's files while another node (another process on the host) holds
// them open with a DOS sharing mode.
#include <string>

#include "board_fixture.h"
#include "support/board_layout.h"
#include "support/peer.h"

namespace {

namespace Drop = layout::Drop;

using door::Core;

class HostFilesShareTest : public BoardTest {
 protected:
  // The base set-up comes first because it creates the directory MakeFile writes to.
  void SetUp() override {
    BoardTest::SetUp();
    drop = RandomBytes(Drop::kSize, 81);
    PutWord(drop, Drop::TimeLeft, 30);
    MakeFile("PCEDOOR.DA0", drop);
  }
  std::string drop;
};

TEST_F(HostFilesShareTest, ReadingWaitsOutNoOtherNodeButWhatItsModeAllows) {
  const struct {
    uint8_t peerMode;
    bool read;
    const char* what;
  } cases[] = {
      {0x40, true, "the other reads, denying none"},
      {0x20, false, "the other reads, denying writes"},
      {0x22, false, "the other reads as this node does"},
      {0x42, false, "the other may write"},
      {0x12, false, "the other holds it exclusively"},
  };
  // The door reads with mode 0x22: read and write, denying writes to others. A peer with 0x20
  // denies the write access asked for, and one with 0x42 has the write access the door denies, so
  // just 0x40 gets along with it. A refused read shows 21 opens.
  for (const auto& c : cases) {
    BootDoor();
    // Answer is awaited so that the peer's hold is in place before the door tries.
    Peer node("open", c.peerMode, HostPath("PCEDOOR.DA0"));
    ASSERT_EQ(node.Answer(), "ok") << c.what;
    door::ReadDropFile();
    EXPECT_EQ(Core().dropFileRead, c.read) << c.what;
    EXPECT_EQ(opens[Dos("PCEDOOR.DA0")], c.read ? 1 : 21) << c.what;
  }
}

TEST_F(HostFilesShareTest, AKilledNodesHoldIsGone) {
  Peer node("open", 0x12, HostPath("PCEDOOR.DA0"));
  ASSERT_EQ(node.Answer(), "ok");
  door::ReadDropFile();
  EXPECT_FALSE(Core().dropFileRead);
  node.Kill();
  door::ReadDropFile();
  EXPECT_TRUE(Core().dropFileRead);
}

TEST_F(HostFilesShareTest, WriteBackNeedsTheFileToItself) {
  door::ReadDropFile();
  ASSERT_TRUE(Core().dropFileRead);
  AdvanceMinutes(4);
  {
    // Mode 0x40 would let a read through, but the write-back opens with 0x12 and tolerates no
    // other holder.
    Peer reader("open", 0x40, HostPath("PCEDOOR.DA0"));
    ASSERT_EQ(reader.Answer(), "ok");
    door::WriteBackHostFiles();
    EXPECT_EQ(HostBytes("PCEDOOR.DA0"), drop);
    reader.Kill();
  }
  // The failed attempt does not use up the write-back: a second call stores 30 - 4 = 26.
  door::WriteBackHostFiles();
  std::string written = drop;
  PutWord(written, Drop::TimeLeft, 26);
  EXPECT_EQ(HostBytes("PCEDOOR.DA0"), written);
}

}  // namespace
