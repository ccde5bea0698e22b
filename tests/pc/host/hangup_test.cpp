/*
 * Checks that a wait on a descriptor ends on input or on a hang-up signal, even one that came
 * before the wait began. Real signals go to the test process, and the fixture clears the recorded
 * one before and after each test, since it would otherwise end the next test's waits at once.
 */
#include "pc/host/hangup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void Put() const { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
};

class HangUpWait : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::InstallHangUpSignals();
    pc::ClearHangUpSignal();
  }
  void TearDown() override { pc::ClearHangUpSignal(); }
};

TEST_F(HangUpWait, WaitWithoutLimitEndsWhenInputComes) {
  Pipe pipe;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pipe.Put();
  });
  pollfd p{pipe.fds[0], POLLIN, 0};
  EXPECT_EQ(pc::PollUnlessHungUp(&p, 1, nullptr), 1);
  EXPECT_TRUE(p.revents & POLLIN);
  writer.join();
  EXPECT_FALSE(pc::HangUpSignalled());
}

TEST_F(HangUpWait, SignalEndsWaitWithoutLimit) {
  Pipe pipe;
  std::atomic<bool> ended = false;
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::kill(::getpid(), SIGHUP);
    // Should the signal not end the wait, input does, and the test fails.
    for (int i = 0; i < 500 && !ended; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended) pipe.Put();
  });
  pollfd p{pipe.fds[0], POLLIN, 0};
  EXPECT_LE(pc::PollUnlessHungUp(&p, 1, nullptr), 0);
  // Set before the join, or the signaller would sit out its 5 seconds and write to the pipe.
  ended = true;
  signaller.join();
  EXPECT_EQ(p.revents, 0);
  EXPECT_EQ(pc::HangUpSignal(), SIGHUP);
}

TEST_F(HangUpWait, SignalTakenBeforeMakesNoWait) {
  Pipe pipe;
  ::raise(SIGTERM);
  pollfd p{pipe.fds[0], POLLIN, 0};
  const timespec hour{3600, 0};
  EXPECT_EQ(pc::PollUnlessHungUp(&p, 1, &hour), 0);
  EXPECT_EQ(pc::HangUpSignal(), SIGTERM);
  // The signal stays recorded after the first wait, so a second one returns at once too, even with
  // -1 as its limit.
  EXPECT_FALSE(pc::WaitReadableUnlessHungUp(pipe.fds[0], -1));
}

}  // namespace
