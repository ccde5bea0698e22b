// The wall shared by several nodes: a save reads the wall again while it
// holds it, and waits for (or gives up on) another node that holds it.
#include <optional>
#include <string>
#include <vector>

#include "door/startup.h"
#include "pc/clock.h"
#include "pc/dos_hostfs.h"
#include "pc/machine.h"
#include "support/peer.h"
#include "wall/walllock.h"
#include "wallfixture.h"

namespace {

using Lines = std::vector<std::string>;

class WallNodesTest : public WallTest {
 protected:
  // Runs a body of the program on a fresh machine and returns its exit code.
  int Run(const std::function<void()>& body) {
    Boot(pc::MachineConfig::ForTests());
    door::StartSubsystems();
    wall::StartWall();
    return rtl::RunProgram(body);
  }
  std::string Host(const std::string& name) const { return Path(name).string(); }
};

TEST_F(WallNodesTest, AnEntryAnotherNodeAddedMeanwhileIsKept) {
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  Lines other = Numbered(15);
  other.erase(other.begin());
  other.push_back("from node 2");
  const int code = Run([&] {
    wall::LoadWall();
    // Node 2 saves its entry while this node's caller is typing.
    WriteFile("SCRAWLER.DAT", FileOf(other));
    wall::SaveWall("from node 1");
  });
  EXPECT_EQ(code, 0);
  Lines expected(other.begin() + 1, other.end());
  expected.push_back("from node 1");
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(expected));
  EXPECT_FALSE(Exists("SCRAWLER.NEW"));
}

TEST_F(WallNodesTest, ASaveTakesUpWhatAnEarlierSaveCutShortLeft) {
  Lines newWall = Numbered(15);
  newWall[14] = "saved by a node that died";
  const struct {
    const char* what;
    bool wallThere;
    Lines before;  // what the save starts from
  } cases[] = {
      // The old wall was still there: the node died before it went.
      {"old wall and new wall", true, Numbered(15)},
      // The old wall was gone: the new one is the wall.
      {"new wall only", false, newWall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("SCRAWLER.DAT"));
    if (c.wallThere) WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
    WriteFile("SCRAWLER.NEW", FileOf(newWall));
    const int code = Run([] { wall::SaveWall("mine"); });
    EXPECT_EQ(code, 0);
    Lines expected(c.before.begin() + 1, c.before.end());
    expected.push_back("mine");
    EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(expected));
    EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  }
}

// A node killed while it wrote its new wall lets go of the lock and of that
// file one after the other (on a network share, milliseconds apart): the
// next save finds the file still open, and waits for it to go.
TEST_F(WallNodesTest, ANewWallStillHeldByANodeThatDiedIsWaitedFor) {
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  WriteFile("SCRAWLER.NEW", FileOf({"half a wall"}));
  Peer dying("open", 0x02, Host("SCRAWLER.NEW"));
  ASSERT_EQ(dying.Answer(), "ok");
  const std::string newWall = Host("SCRAWLER.NEW");
  int opens = 0;
  pc::hostfs::SetFaultHook([&](pc::hostfs::Call call, const std::string& path) {
    if (call == pc::hostfs::Call::Open && path == newWall && ++opens == 3) dying.Kill();
    return 0;
  });
  const int code = Run([] { wall::SaveWall("mine"); });
  pc::hostfs::SetFaultHook(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileAfterPosting("mine"));
  EXPECT_FALSE(Exists("SCRAWLER.NEW"));
}

// On a network share a close lets go of its claim a moment later: the new
// wall, just written and closed, may still count as open when it is renamed
// into the wall's place. The rename waits for it.
TEST_F(WallNodesTest, TheNewWallStillLettingGoOfItsCloseIsWaitedFor) {
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  const std::string newWall = Host("SCRAWLER.NEW");
  const std::string oldWall = Host("SCRAWLER.OLD");
  std::optional<Peer> closing;
  int checks = 0;
  pc::hostfs::SetFaultHook([&](pc::hostfs::Call call, const std::string& path) {
    // As the old wall steps aside, the new one is still held.
    if (call == pc::hostfs::Call::RenameNoReplace && path == oldWall) {
      closing.emplace("open", 0x02, newWall);
      closing->Answer();
    }
    if (call == pc::hostfs::Call::Open && path == newWall && closing && ++checks == 2) {
      closing->Kill();
    }
    return 0;
  });
  const int code = Run([] { wall::SaveWall("mine"); });
  pc::hostfs::SetFaultHook(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_GE(checks, 2);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileAfterPosting("mine"));
  EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  EXPECT_FALSE(Exists("SCRAWLER.OLD"));
}

// Between the two renames of another node's save the wall has no name for a
// moment (on a network share, for a directory's sync): a load then finds it
// again, and does not wait for the lock that the saving node holds.
TEST_F(WallNodesTest, ALoadBetweenTheRenamesOfAnotherNodesSaveFindsTheNewWall) {
  Lines newWall = Numbered(15);
  newWall[14] = "from the other node";
  WriteFile("SCRAWLER.OLD", FileOf(Numbered(15)));
  WriteFile("SCRAWLER.NEW", FileOf(newWall));
  WriteFile("SCRAWLER.LCK", "");
  Peer saving("open", 0x12, Host("SCRAWLER.LCK"));
  ASSERT_EQ(saving.Answer(), "ok");
  const std::string wall = Host("SCRAWLER.DAT");
  int looks = 0;
  pc::hostfs::SetFaultHook([&](pc::hostfs::Call, const std::string& path) {
    if (path == wall && ++looks == 3) {
      std::filesystem::rename(Host("SCRAWLER.NEW"), wall);
      std::filesystem::remove(Host("SCRAWLER.OLD"));
    }
    return 0;
  });
  const auto now = [] { return pc::TheMachine().Clk().NowUs(); };
  int64_t start = 0;
  testing::internal::CaptureStdout();
  const int code = Run([&] {
    start = now();
    wall::LoadWall();
    EXPECT_EQ(wall::Wall().WallTable[14].Str(), "from the other node");
  });
  testing::internal::GetCapturedStdout();
  pc::hostfs::SetFaultHook(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_LT(now() - start, 1000000);
}

TEST_F(WallNodesTest, WhileAnotherNodeHoldsTheWallNothingIsWritten) {
  WriteFile("SCRAWLER.LCK", "");
  Peer node("open", 0x12, Host("SCRAWLER.LCK"));
  ASSERT_EQ(node.Answer(), "ok");
  // A save waits for the other node, and gives up in the end: the wall
  // stays as it was.
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  EXPECT_EQ(RunWall("ymine<Enter>"), 0);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(Numbered(15)));
  EXPECT_FALSE(Exists("SCRAWLER.NEW"));
  // Without a wall file, none is made by a node that does not hold the wall.
  std::filesystem::remove(Path("SCRAWLER.DAT"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunWall("n"), 99);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fatal disk I/O error!\r\n");
  EXPECT_FALSE(Exists("SCRAWLER.DAT"));
  // Once the other node is gone, the wall is this node's.
  node.Release();
  EXPECT_EQ(RunWall("ymine<Enter>"), 0);
  Lines expected(14, wall::DefaultWallLine().Str());
  expected.push_back("mine");
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(expected));
}

TEST_F(WallNodesTest, ANodeStuckInItsSaveMakesTheNextWaitOnceOnly) {
  // The other node had written its new wall when it stuck.
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  WriteFile("SCRAWLER.NEW", FileOf({"half a wall"}));
  WriteFile("SCRAWLER.LCK", "");
  Peer node("open", 0x12, Host("SCRAWLER.LCK"));
  ASSERT_EQ(node.Answer(), "ok");
  const auto now = [] { return pc::TheMachine().Clk().NowUs(); };
  int64_t start = 0, loaded = 0;
  testing::internal::CaptureStdout();
  const int code = Run([&] {
    start = now();
    wall::LoadWall();
    loaded = now();
    wall::SaveWall("mine");
  });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 32) << "the save gives up with the sharing violation";
  // The wall is shown at once; the save waits its 15 seconds.
  EXPECT_LT(loaded - start, 1000000);
  EXPECT_GE(now() - start, 15000000);
  EXPECT_LT(now() - start, 16000000);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(Numbered(15)));
  EXPECT_TRUE(Exists("SCRAWLER.NEW")) << "the other node's file is left alone";
  node.Release();
  // Stuck in the rewrite in place, it holds the wall file itself: the wall
  // cannot be shown, which the load says once it has waited for it.
  Peer rewriting("open", 0x12, Host("SCRAWLER.DAT"));
  ASSERT_EQ(rewriting.Answer(), "ok");
  testing::internal::CaptureStdout();
  const int fatal = Run([&] {
    start = now();
    wall::LoadWall();
  });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fatal disk I/O error!\r\n");
  EXPECT_EQ(fatal, 99);
  EXPECT_GE(now() - start, 15000000);
  EXPECT_LT(now() - start, 16000000);
}

// On a network share every attempt at the lock takes a while of its own: the
// wait is 15 seconds by the clock all the same, not 15 seconds of pauses.
TEST_F(WallNodesTest, TheLockWaitCountsTheTimeItsAttemptsTake) {
  WriteFile("SCRAWLER.DAT", FileOf(Numbered(15)));
  WriteFile("SCRAWLER.LCK", "");
  Peer node("open", 0x12, Host("SCRAWLER.LCK"));
  ASSERT_EQ(node.Answer(), "ok");
  const auto now = [] { return pc::TheMachine().Clk().NowUs(); };
  const std::string lock = Host("SCRAWLER.LCK");
  pc::hostfs::SetFaultHook([&](pc::hostfs::Call call, const std::string& path) {
    if (call == pc::hostfs::Call::Open && path == lock) pc::TheMachine().Clk().Advance(20000);
    return 0;
  });
  int64_t start = 0;
  testing::internal::CaptureStdout();
  const int code = Run([&] {
    wall::LoadWall();
    start = now();
    wall::SaveWall("mine");
  });
  testing::internal::GetCapturedStdout();
  pc::hostfs::SetFaultHook(nullptr);
  EXPECT_EQ(code, 32);
  EXPECT_GE(now() - start, 15000000);
  EXPECT_LT(now() - start, 16000000);
  EXPECT_EQ(ReadFile("SCRAWLER.DAT"), FileOf(Numbered(15)));
}

}  // namespace
