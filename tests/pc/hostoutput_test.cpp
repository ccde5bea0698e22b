#include "pc/host/hostoutput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "pc/host/console.h"
#include "support/fixture.h"

namespace {

// A pipe whose read end is drained without blocking.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    EXPECT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  std::string Drain() {
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }
};

TEST(StandardOutputRelay, HeldTextComesOutOnReleaseInOrder) {
  Pipe pipe;
  pc::StandardOutputRelay relay(pipe.fds[1]);
  relay.Write("before ", 7);
  EXPECT_EQ(pipe.Drain(), "before ");
  relay.Hold();
  relay.Write("one ", 4);
  relay.Write("two\0!", 5);
  EXPECT_EQ(pipe.Drain(), "");
  relay.Release();
  EXPECT_EQ(pipe.Drain(), std::string("one two\0!", 9));
  relay.Write("after", 5);
  EXPECT_EQ(pipe.Drain(), "after");
  relay.Release();  // nothing held: nothing repeated
  EXPECT_EQ(pipe.Drain(), "");
}

class HeadlessOutputTest : public MachineTest {};

TEST_F(HeadlessOutputTest, StandardOutputGoesStraightToTheRealOne) {
  Pipe pipe;
  const int saved = ::dup(1);
  ::dup2(pipe.fds[1], 1);
  pc::TheMachine().Console().StandardOutput("Hello\r\n", 7);
  const std::string whileRunning = pipe.Drain();
  pc::PowerOff();
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(whileRunning, "Hello\r\n");
  EXPECT_EQ(pipe.Drain(), "");  // nothing repeated at the stop
}

}  // namespace
