// DOORPC_TRACE: a caller's byte on a telnet socket, followed to the door and
// its echo back, at every hand-over.
#include "pc/trace.h"

#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pc/host/backends.h"
#include "serial_fixture.h"

namespace {

// Runs COM1 on a real host socket with the trace going to a file named after the process, so that
// parallel runs do not share one.
class TraceTest : public SerialTest {
 protected:
  // Does not call the fixture's SetUp, so no machine runs until a test calls Start; the category
  // test does without one.
  void SetUp() override { hostBackends = pc::AllHostBackends(); }
  void TearDown() override {
    if (port) serial::Driver().ClosePort(port);
    SerialTest::TearDown();
    if (peer >= 0) ::close(peer);
    // After a failure the trace stays on disk to be looked at.
    if (!HasFailure()) std::remove(file.c_str());
  }
  std::string Trace() const {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string file = ::testing::TempDir() + "door-trace-" + std::to_string(::getpid());
  serial::SerialPort* port = nullptr;
  int peer = -1;
};

TEST_F(TraceTest, ShowsACallersByteAtEachHandOver) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  peer = pair[1];
  auto config = pc::MachineConfig::ForTests();
  config.trace = file;
  // The last argument keeps the socket as COM1's line; otherwise the fixture would connect a
  // scripted one in its place.
  Start(config, "fd:" + std::to_string(pair[0]) + ",telnet", false);
  port = Open();
  ASSERT_NE(port, nullptr);
  ASSERT_EQ(::write(peer, "Q", 1), 1);
  uint8_t key = 0;
  // The bound turns a lost byte into a failed check instead of an endless loop.
  for (int i = 0; i < 1000 && !serial::Driver().CharReady(*port); ++i) pc::TheMachine().Idle();
  serial::Driver().GetChar(*port, key);
  EXPECT_EQ(key, 'Q');
  serial::Driver().PutChar(*port, 'R');
  // Gives the machine a turn to carry the echo from the UART out to the socket.
  pc::TheMachine().Idle();

  // Read while the machine is still on, so the trace must reach the file as it goes and not only
  // at power-off.
  const std::string trace = Trace();
  const std::string fd = "fd " + std::to_string(pair[0]);
  // In the order the byte travels: host, telnet, UART, interrupt, driver.
  const std::string steps[] = {
      "port    " + fd + " connected, telnet",
      "line    " + fd + " read 1: 51",
      "telnet  data to the UART 1: 51",
      "uart    3F8 received 51",
      "irq     IRQ 4 raised",
      "irq     interrupt 0Ch delivered",
      "uart    3F8 in  RBR = 51",
      "uart    3F8 out THR = 52",
      "line    " + fd + " wrote 1: 52",
  };
  // The search resumes at the previous match, so the steps must appear in this order, though other
  // lines may stand between them. Bytes are in hex: 'Q' is 51 and 'R' is 52.
  size_t at = 0;
  for (const std::string& step : steps) {
    const size_t found = trace.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << trace;
    at = found;
  }
  serial::Driver().ClosePort(port);
  pc::PowerOff();
  EXPECT_EQ(pc::trace::enabled, 0u) << "the trace ends with the machine";
}

TEST_F(TraceTest, CategoriesChooseWhatIsWritten) {
  std::string error;
  // The last item is the file; the names before it pick the categories, and the ones not named
  // stay off.
  ASSERT_TRUE(pc::trace::Start("irq,carrier," + file, &error)) << error;
  EXPECT_TRUE(pc::trace::On(pc::trace::Irq));
  EXPECT_TRUE(pc::trace::On(pc::trace::Carrier));
  EXPECT_FALSE(pc::trace::On(pc::trace::Uart));
  pc::trace::Stop();
  // An empty category name is refused.
  EXPECT_FALSE(pc::trace::Start("irq,,x", &error));
  EXPECT_FALSE(pc::trace::Start("/nonexistent-dir/trace.log", &error));
  // A start that fails must leave tracing off.
  EXPECT_EQ(pc::trace::enabled, 0u);
}

}  // namespace
