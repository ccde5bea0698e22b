// Host file calls on a share that may fall silent go by a worker and are
// given up after a bounded wait; on a local disk they stay where they are.
#include "pc/dos_bounded.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pc/dos_hostfs.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr char kTable[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:40 / /mnt/wall rw,relatime shared:9 - fuse.glusterfs srv1:/board rw\n"
    "31 30 0:41 / /mnt/wall/local rw shared:10 - tmpfs tmpfs rw\n"
    "32 22 0:42 / /srv/nfs rw - nfs4 srv2:/export rw,vers=4.2\n"
    "33 22 0:43 / /srv/nfs rw - ext4 /dev/sdb1 rw\n"
    "34 22 0:44 / /mnt/my\\040share rw - cifs //srv3/share rw\n"
    "35 22 0:45 / /home rw - ext4 /dev/sdc1 rw\n";

TEST(BoundedCallsTest, TheMountTableTellsWhichDirectoriesMayFallSilent) {
  const struct {
    const char* dir;
    bool silent;
  } cases[] = {
      {"/", false},
      {"/tmp", false},
      {"/mnt/wall", true},
      {"/mnt/wall/nodes/1", true},
      {"/mnt/wall/local", false},  // a mount inside the share
      {"/mnt/wall/local/x", false},
      {"/mnt/walls", false},          // a mount point is a whole name
      {"/srv/nfs/a", false},          // mounted over: the later one shows
      {"/mnt/my share/board", true},  // an escaped space
      {"/home/sysop", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::hostfs::OnSilentMount(kTable, c.dir), c.silent) << c.dir;
  }
}

int Threads() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
  return n;
}

class BoundedCallsOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/bounded.XXXXXX";
    dir = ::mkdtemp(tmpl);
    file = dir + "/FILE.DAT";
    std::ofstream(file) << "contents";
  }
  void TearDown() override {
    pc::hostfs::BoundEveryCall(false);
    pc::hostfs::SetCallLimits({});
    fs::remove_all(dir);
  }
  std::string dir, file;
};

// A second thread costs the whole program (its allocations take locks): on a
// local disk each call is made where it is asked for, and no worker starts.
TEST_F(BoundedCallsOnDiskTest, CallsOnALocalDiskStartNoThread) {
  ASSERT_FALSE(pc::hostfs::NameMayFallSilent(file)) << "the test's directory is on a share";
  std::thread([&] {
    const std::thread::id caller = std::this_thread::get_id();
    int elsewhere = 0;
    pc::hostfs::SetFaultHook([&](pc::hostfs::Call, const std::string&) {
      elsewhere += std::this_thread::get_id() == caller ? 0 : 1;
      return 0;
    });
    const int before = Threads();
    struct stat st;
    EXPECT_EQ(pc::hostfs::Stat(file, st), 0);
    const int fd = pc::hostfs::Open(file, O_RDWR | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    char buf[8];
    EXPECT_EQ(pc::hostfs::Pread(fd, buf, sizeof buf, 0), 8);
    EXPECT_EQ(pc::hostfs::Pwrite(fd, "x", 1, 0), 1);
    EXPECT_EQ(pc::hostfs::Fsync(fd), 0);
    EXPECT_EQ(pc::hostfs::Close(fd), 0);
    EXPECT_EQ(Threads(), before);
    pc::hostfs::SetFaultHook(nullptr);
    EXPECT_EQ(elsewhere, 0) << "calls made on another thread";
  }).join();
}

// A lock wait that never ends stands for a share that does not answer: the
// call is given up, the next ones are answered by a fresh worker, and the
// descriptor the given-up call works on is closed only once it ends.
TEST_F(BoundedCallsOnDiskTest, ACallGivenUpKeepsItsDescriptorAndTheNextCallsGoOn) {
  pc::hostfs::BoundEveryCall(true);
  pc::hostfs::SetCallLimits({milliseconds(200), milliseconds(100)});
  const int holder = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &whole), 0);

  const int fd = pc::hostfs::Open(file, O_RDWR | O_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  struct flock wanted = whole;
  const auto start = steady_clock::now();
  EXPECT_EQ(pc::hostfs::Lock(fd, F_OFD_SETLKW, wanted), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));

  // While that call waits, another is answered, within the shorter limit.
  struct stat st;
  EXPECT_EQ(pc::hostfs::Stat(file, st), 0);
  EXPECT_EQ(st.st_size, 8);
  EXPECT_EQ(pc::hostfs::Close(fd), 0);
  EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "closed under the call that waits";

  whole.l_type = F_UNLCK;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &whole), 0);
  const auto released = steady_clock::now();
  while (::fcntl(fd, F_GETFD) != -1 && steady_clock::now() - released < milliseconds(5000)) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "not closed once the call ended";
  ::close(holder);
}

}  // namespace
