// The console of a node without a terminal on its socket: what nobody
// attached costs, where the socket may be made, and that a console that
// stops reading is dropped rather than holding the node.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/clock.h"
#include "pc/host/backends.h"
#include "pc/host/console.h"
#include "pc/host/consoleaccess.h"
#include "pc/host/consolewire.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/video.h"

namespace {

namespace fs = std::filesystem;
namespace wire = pc::wire;

class SocketConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sockconsXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ + "/CONSOLE1";
  }
  void TearDown() override {
    pc::PowerOff();
    fs::remove_all(dir_);
  }
  pc::Machine& Boot() {
    auto config = pc::MachineConfig::ForTests();
    config.console = pc::ConsoleKind::Socket;
    config.consoleSocket = path_;
    return pc::Boot(config, pc::AllHostBackends());
  }
  int Connect(wire::Role role) {
    std::string error;
    const int fd = pc::ConnectToConsole(path_, &error);
    EXPECT_GE(fd, 0) << error;
    std::string hello;
    wire::Append(hello, wire::Type::Hello, std::string(1, static_cast<char>(role)));
    EXPECT_TRUE(pc::SendWithDescriptor(fd, hello, -1));
    return fd;
  }
  // Everything the node sent until it stopped for a moment.
  static std::string Drain(int fd, pc::Machine& m) {
    std::string got;
    char buffer[65536];
    for (int idle = 0; idle < 20;) {
      m.Idle(m.Clk().NowUs() + 1000);
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        got.append(buffer, static_cast<size_t>(n));
        idle = 0;
      } else {
        ++idle;
      }
    }
    return got;
  }
  static void Scribble(pc::Machine& m, int round) {
    uint8_t* text = m.Mem().At(m.Vid().Segment(), 0);
    for (int i = 0; i < 80 * 25 * 2; ++i) text[i] = static_cast<uint8_t>(i * 7 + round);
  }

  std::string dir_, path_;
};

TEST_F(SocketConsoleTest, NobodyAttachedCostsNothingAndTheNodeTakesItsSocketAlong) {
  pc::Machine& m = Boot();
  pc::HostConsole& console = m.Console();
  struct stat st;
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Skipped at every delivery point, and nothing it waits for but a caller.
  EXPECT_TRUE(console.Quiet());
  EXPECT_GE(console.PollFd(), 0);
  EXPECT_EQ(console.DeadlineUs(), INT64_MAX);
  pc::PowerOff();
  EXPECT_NE(::lstat(path_.c_str(), &st), 0) << "the socket outlived the node";
}

TEST_F(SocketConsoleTest, TheSocketIsMadeOnlyWhereNobodyElseCanSwapIt) {
  const struct {
    mode_t directory;
    bool live;  // another node answers at the path
    bool made;
  } cases[] = {
      {0700, false, true}, {0777, false, false}, {0770, false, false}, {0700, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.directory) + (c.live ? " live" : ""));
    ::chmod(dir_.c_str(), c.directory);
    pc::ConsoleListener other;
    std::string error;
    if (c.live) other = pc::ListenForConsoles(path_, "", &error);
    pc::Machine& m = Boot();
    EXPECT_EQ(m.Console().PollFd() >= 0, c.made);
    pc::PowerOff();
    if (other.fd >= 0) ::close(other.fd);
    ::unlink(path_.c_str());
  }
  // A socket left by a node that was killed is taken over.
  pc::ConsoleListener left;
  std::string error;
  left = pc::ListenForConsoles(path_, "", &error);
  ASSERT_GE(left.fd, 0) << error;
  ::close(left.fd);
  EXPECT_GE(Boot().Console().PollFd(), 0);
}

TEST_F(SocketConsoleTest, AConsoleThatStopsReadingIsDroppedAndTheOthersGoOn) {
  pc::Machine& m = Boot();
  const int stalled = Connect(wire::Role::Watch);
  const int watching = Connect(wire::Role::Watch);
  Drain(watching, m);
  // The stalled one takes in little of what changes: at the end the node has
  // hung up on it, while the other still gets every change.
  int one = 4096;
  ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &one, sizeof one);
  for (int round = 0; round < 200; ++round) {
    Scribble(m, round);
    m.Idle(m.Clk().NowUs() + 1000);
    Drain(watching, m);
  }
  timeval wait{2, 0};
  ::setsockopt(stalled, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char buffer[65536];
  ssize_t n;
  size_t got = 0;
  while ((n = ::recv(stalled, buffer, sizeof buffer, 0)) > 0) got += static_cast<size_t>(n);
  EXPECT_EQ(n, 0) << "the stalled console is still attached";
  EXPECT_LT(got, 200u * 4000u);
  Scribble(m, 999);
  EXPECT_FALSE(Drain(watching, m).empty());
  ::close(stalled);
  ::close(watching);
}

}  // namespace
