#include "pc/dos_share.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc/dos.h"
#include "pc/dos_fixture.h"
#include "support/peer.h"
#include "support/sharing_table.h"

namespace {

using namespace pc::DosError;
namespace Mode = pc::OpenMode;

using sharing::ReadsOnly;
using sharing::TableModes;
using sharing::TableSays;

TEST(SharingTable, EveryPairOfModesAsDosDecides) {
  const auto modes = TableModes();
  for (int row = 0; row < 15; ++row) {
    for (int column = 0; column < 15; ++column) {
      EXPECT_EQ(pc::SharingAllows(modes[row], modes[column], false), TableSays(row, column, false))
          << "held " << int(modes[row]) << " wanted " << int(modes[column]);
      // A read-only file opens for reading only, so only those pairs occur.
      if (ReadsOnly(modes[row]) && ReadsOnly(modes[column])) {
        EXPECT_EQ(pc::SharingAllows(modes[row], modes[column], true), TableSays(row, column, true))
            << "read-only file, held " << int(modes[row]) << " wanted " << int(modes[column]);
      }
    }
  }
  // The inheritance bit plays no part.
  EXPECT_TRUE(pc::SharingAllows(Mode::SharingDenyNone | Mode::NoInherit, Mode::Read | 0x40, false));
}

class DosShareTest : public DosTest {
 protected:
  pc::DosResult<uint16_t> Open(uint8_t mode, const char* name = "SHARED.DAT") {
    return Dos().OpenFile(name, mode);
  }
  std::string HostPath(const std::string& rel) { return root + "/" + rel; }
};

TEST_F(DosShareTest, TwoOpensInOneProcessFollowTheTable) {
  const auto modes = TableModes();
  for (bool readOnly : {false, true}) {
    MakeFile("shared.dat", "data");
    if (readOnly) ::chmod(HostPath("shared.dat").c_str(), 0444);
    for (int row = 0; row < 15; ++row) {
      const auto first = Open(modes[row]);
      if (readOnly && !ReadsOnly(modes[row])) {
        EXPECT_EQ(first.error, AccessDenied);
        continue;
      }
      ASSERT_TRUE(first.Ok()) << int(modes[row]);
      for (int column = 0; column < 15; ++column) {
        if (readOnly && !ReadsOnly(modes[column])) continue;
        const auto second = Open(modes[column]);
        const bool allowed = TableSays(row, column, readOnly);
        EXPECT_EQ(second.error, allowed ? None : SharingViolation)
            << "read-only " << readOnly << " held " << int(modes[row]) << " wanted "
            << int(modes[column]);
        if (second.Ok()) Dos().CloseFile(second.value);
      }
      Dos().CloseFile(first.value);
    }
    ::chmod(HostPath("shared.dat").c_str(), 0644);
  }
}

TEST_F(DosShareTest, ClosingAHandleEndsItsClaim) {
  MakeFile("shared.dat", "data");
  const auto all = Open(Mode::ReadWrite | Mode::SharingDenyAll);
  ASSERT_TRUE(all.Ok());
  EXPECT_EQ(Open(Mode::Read | Mode::SharingDenyNone).error, SharingViolation);
  // Another name of the same file is the same file.
  EXPECT_EQ(Open(Mode::Read | Mode::SharingDenyNone, "d:\\Shared.Dat").error, SharingViolation);
  ASSERT_EQ(::link(HostPath("shared.dat").c_str(), HostPath("other.dat").c_str()), 0);
  EXPECT_EQ(Open(Mode::Read | Mode::SharingDenyNone, "OTHER.DAT").error, SharingViolation);
  EXPECT_EQ(Dos().CloseFile(all.value), None);
  const auto again = Open(Mode::Read | Mode::SharingDenyNone);
  EXPECT_TRUE(again.Ok());
}

TEST_F(DosShareTest, CreateIsACompatibilityOpenThatTruncatesOnlyWhenLetIn) {
  struct Case {
    uint8_t held;
    bool created;
  } cases[] = {
      {Mode::ReadWrite, true},  // compatibility opens live together
      {Mode::Read | Mode::SharingDenyNone, false},
      {Mode::Read | Mode::SharingDenyWrite, false},
      {Mode::ReadWrite | Mode::SharingDenyAll, false},
  };
  for (const Case& c : cases) {
    MakeFile("shared.dat", "keep me");
    const auto held = Open(c.held);
    ASSERT_TRUE(held.Ok());
    const auto created = Dos().CreateFile("SHARED.DAT", 0);
    EXPECT_EQ(created.error, c.created ? None : SharingViolation) << int(c.held);
    EXPECT_EQ(HostText("shared.dat"), c.created ? "" : "keep me") << int(c.held);
    if (created.Ok()) {
      // The created handle counts as a compatibility read/write open.
      EXPECT_EQ(Open(Mode::Read | Mode::SharingDenyNone).error, SharingViolation);
      Dos().CloseFile(created.value);
    }
    Dos().CloseFile(held.value);
  }
}

TEST_F(DosShareTest, AnOpenFileCanBeNeitherDeletedNorRenamed) {
  MakeFile("shared.dat", "data");
  for (uint8_t mode : {uint8_t(Mode::Read), uint8_t(Mode::Read | Mode::SharingDenyNone)}) {
    const auto h = Open(mode);
    ASSERT_TRUE(h.Ok());
    EXPECT_EQ(Dos().DeleteFile("SHARED.DAT"), SharingViolation) << int(mode);
    EXPECT_EQ(Dos().RenameFile("SHARED.DAT", "MOVED.DAT"), SharingViolation) << int(mode);
    EXPECT_TRUE(HostExists("shared.dat"));
    Dos().CloseFile(h.value);
  }
  EXPECT_EQ(Dos().RenameFile("SHARED.DAT", "MOVED.DAT"), None);
  EXPECT_EQ(Dos().DeleteFile("MOVED.DAT"), None);
  EXPECT_FALSE(HostExists("moved.dat"));
}

TEST_F(DosShareTest, OpensInAnotherProcessFollowTheTable) {
  const auto modes = TableModes();
  struct Case {
    int peer;   // row of the table: the peer holds the file first
    int local;  // column
  } cases[] = {
      {1, 0},  {2, 6},   {3, 12},  // compatibility against others
      {4, 13}, {5, 0},             // deny all
      {6, 6},  {6, 7},   {6, 12},  // deny write
      {9, 7},  {9, 6},             // deny read
      {12, 8}, {12, 12}, {14, 12}, {13, 9},
  };
  MakeFile("shared.dat", "data");
  for (const Case& c : cases) {
    Peer peer("open", modes[c.peer], HostPath("shared.dat"));
    ASSERT_EQ(peer.Answer(), "ok");
    const auto local = Open(modes[c.local]);
    EXPECT_EQ(local.error, TableSays(c.peer, c.local, false) ? None : SharingViolation)
        << "peer " << int(modes[c.peer]) << " here " << int(modes[c.local]);
    if (local.Ok()) Dos().CloseFile(local.value);
    peer.Release();
  }
  // And the other way round: this process holds, the peer asks.
  const auto held = Open(Mode::Read | Mode::SharingDenyWrite);
  ASSERT_TRUE(held.Ok());
  Peer reader("open", Mode::Read | Mode::SharingDenyNone, HostPath("shared.dat"));
  EXPECT_EQ(reader.Answer(), "ok");
  Peer writer("open", Mode::Write | Mode::SharingDenyNone, HostPath("shared.dat"));
  EXPECT_EQ(writer.Answer(), "error 32");
  Peer creator("create", 0, HostPath("shared.dat"));
  EXPECT_EQ(creator.Answer(), "error 32");
  EXPECT_EQ(HostText("shared.dat"), "data");
}

// A network file system turns flock(2) into a POSIX lock that shares its
// owner with the description's own locks: the sharing has no part in it, so
// another program's flock on a board file neither stops DOS nor is stopped.
TEST_F(DosShareTest, SharingTakesNoPartInFlock) {
  MakeFile("shared.dat", "data");
  const int other = ::open(HostPath("shared.dat").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const auto all = Open(Mode::ReadWrite | Mode::SharingDenyAll);
  EXPECT_TRUE(all.Ok()) << all.error;
  EXPECT_EQ(Open(Mode::Read | Mode::SharingDenyNone).error, SharingViolation);
  if (all.Ok()) Dos().CloseFile(all.value);
  EXPECT_EQ(Dos().DeleteFile("SHARED.DAT"), None);
  ::close(other);
}

// Opens that may wait for a deny-all holder get the file in the order they
// came to wait, each once the one before has closed it; one that may not
// wait as long gives up with the sharing violation. While a waiter holds the
// file, it is deny all: no other open, delete or rename gets in.
TEST_F(DosShareTest, WaitingOpensGetTheFileInTurn) {
  MakeFile("shared.dat", "data");
  const std::string path = HostPath("shared.dat");
  constexpr uint8_t kAll = Mode::ReadWrite | Mode::SharingDenyAll;
  auto holder = std::make_unique<Peer>("open", kAll, path);
  ASSERT_EQ(holder->Answer(), "ok");
  // Each comes to wait well after the one before.
  auto waitFor = [&](const char* verb) {
    auto p = std::make_unique<Peer>(verb, kAll, path);
    EXPECT_EQ(p->Answer(), "waiting");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return p;
  };
  auto first = waitFor("wait:20000");
  const auto impatientStart = std::chrono::steady_clock::now();
  auto impatient = waitFor("wait:100");
  auto second = waitFor("wait:20000");
  EXPECT_EQ(impatient->Answer(), "error 32");
  EXPECT_GE(std::chrono::steady_clock::now() - impatientStart, std::chrono::milliseconds(100));
  holder->Release();
  // The second would hold the file for good were it let in first.
  EXPECT_EQ(first->Answer(), "ok");
  EXPECT_EQ(Open(Mode::Read | Mode::SharingDenyNone).error, SharingViolation);
  EXPECT_EQ(Open(Mode::Read).error, SharingViolation);
  EXPECT_EQ(Dos().DeleteFile("SHARED.DAT"), SharingViolation);
  EXPECT_EQ(Dos().RenameFile("SHARED.DAT", "MOVED.DAT"), SharingViolation);
  first->Release();
  EXPECT_EQ(second->Answer(), "ok");
  second->Release();
  const auto after = Open(kAll);
  EXPECT_TRUE(after.Ok()) << after.error;
  if (after.Ok()) Dos().CloseFile(after.value);
}

TEST_F(DosShareTest, AKilledProcessLeavesNoClaimBehind) {
  MakeFile("shared.dat", "data");
  for (uint8_t mode : {uint8_t(Mode::ReadWrite | Mode::SharingDenyAll), uint8_t(Mode::ReadWrite)}) {
    Peer peer("open", mode, HostPath("shared.dat"));
    ASSERT_EQ(peer.Answer(), "ok");
    EXPECT_EQ(Open(Mode::Read | Mode::SharingDenyNone).error, SharingViolation);
    EXPECT_EQ(Dos().DeleteFile("SHARED.DAT"), SharingViolation);
    peer.Kill();
    const auto after = Open(Mode::ReadWrite | Mode::SharingDenyAll);
    EXPECT_TRUE(after.Ok()) << int(mode);
    if (after.Ok()) Dos().CloseFile(after.value);
  }
}

}  // namespace
