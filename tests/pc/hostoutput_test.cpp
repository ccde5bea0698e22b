#include "pc/host/hostoutput.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/host/console.h"
#include "support/capture.h"
#include "support/fixture.h"

namespace {

TEST(StandardOutputRelay, HeldTextComesOutOnReleaseInOrder) {
  FdCapture out(1);
  pc::StandardOutputRelay relay(1);
  relay.Write("before ", 7);
  EXPECT_EQ(out.Take(), "before ");
  relay.Hold();
  relay.Write("one ", 4);
  relay.Write("two\0!", 5);
  EXPECT_EQ(out.Take(), "");
  relay.Release();
  EXPECT_EQ(out.Take(), std::string("one two\0!", 9));
  relay.Write("after", 5);
  EXPECT_EQ(out.Take(), "after");
  relay.Release();  // nothing held: nothing repeated
  EXPECT_EQ(out.Take(), "");
}

class HeadlessOutputTest : public MachineTest {};

TEST_F(HeadlessOutputTest, StandardOutputGoesStraightToTheRealOne) {
  FdCapture stdoutCapture(1);
  pc::TheMachine().Console().StandardOutput("Hello\r\n", 7);
  const std::string whileRunning = stdoutCapture.Take();
  pc::PowerOff();
  EXPECT_EQ(whileRunning, "Hello\r\n");
  EXPECT_EQ(stdoutCapture.Release(), "");  // nothing repeated at the stop
}

}  // namespace
