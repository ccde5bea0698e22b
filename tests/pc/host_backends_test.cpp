// The machine's console and lines come from the host backends the program
// wires in at boot; without them it has the headless console and idle lines.
#include "pc/host_backends.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/host/headless.h"
#include "support/capture.h"
#include "support/fixture.h"
#include "support/line_script.h"

namespace {

using pc::LineKind;

// Boot calls the two callbacks built by Recording, and these leave what they saw in the members
// below; the tests then compare those records with what the machine exposes through Com and
// Console.
class HostBackendsTest : public MachineTest {
 protected:
  // Backends that note what the machine asked of them: each line asked for
  // is a scripted one, or none with refusal as the reason when set.
  pc::HostBackends Recording() {
    pc::HostBackends backends;
    backends.terminal = [this](pc::Machine& m, const pc::MachineConfig& c) {
      auto console = pc::MakeHeadlessConsole(m, c);
      // The raw pointer is noted before ownership leaves with the return, so a test can check that
      // the machine uses this very console.
      terminal = console.get();
      return console;
    };
    backends.openLine = [this](const pc::LineSpec& spec, std::string* error) {
      asked.push_back(spec);
      std::unique_ptr<pc::SerialLine> line;
      if (refusal.empty()) {
        line = std::make_unique<pc::ScriptLine>();
        // Kept only for comparing identity: the line itself belongs to the caller once it is
        // returned.
        opened.push_back(line.get());
      } else {
        *error = refusal;
      }
      // A refusal returns a null line with the reason in error; otherwise error is left untouched.
      return line;
    };
    return backends;
  }

  std::vector<pc::LineSpec> asked;
  std::vector<pc::SerialLine*> opened;
  std::string refusal;
  pc::HostConsole* terminal = nullptr;
};

TEST_F(HostBackendsTest, OnlyALineOnTheHostIsAskedForAndItIsWiredToItsUart) {
  auto config = pc::MachineConfig::ForTests();
  config.clock.speed = 4;
  config.com[0] = "idle";
  config.com[1] = "fd:7,utf8";
  config.com[2] = "none";
  // Of the three settings only "fd:7,utf8" reaches openLine: "idle" gives a UART with a null line
  // and "none" gives no UART, so asked holds one entry. The clock speed of 4 travels along in the
  // spec.
  pc::Machine& m = pc::Boot(config, Recording());

  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, LineKind::Fd);
  EXPECT_EQ(asked[0].fd, 7);
  EXPECT_TRUE(asked[0].utf8);
  EXPECT_EQ(asked[0].clockSpeed, 4u);
  ASSERT_NE(m.Com(0), nullptr);
  EXPECT_EQ(m.Com(0)->Line(), nullptr);
  ASSERT_NE(m.Com(1), nullptr);
  EXPECT_EQ(m.Com(1)->Line(), opened[0]);
  EXPECT_EQ(m.Com(2), nullptr);
}

TEST_F(HostBackendsTest, ALineThatCannotBeOpenedIsReportedAndTheUartStaysUnwired) {
  struct Case {
    const char* name;
    bool wired;
    const char* report;
  };
  const Case cases[] = {
      {"refused by the backend", true, "DOORPC_COM1: refused\n"},
      {"no backend", false, "DOORPC_COM1: no line backend is wired into this program\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refusal = "refused";
    auto config = pc::MachineConfig::ForTests();
    config.com[0] = "tcp:127.0.0.1:23";
    FdCapture err(2);
    // The report is written during boot, so descriptor 2 has to be captured before this line. The
    // refusal text matters only in the wired case, as the other one never calls Recording.
    pc::Machine& m = c.wired ? pc::Boot(config, Recording()) : pc::Boot(config);
    EXPECT_EQ(err.Release(), c.report);
    ASSERT_NE(m.Com(0), nullptr);
    EXPECT_EQ(m.Com(0)->Line(), nullptr);
  }
}

TEST_F(HostBackendsTest, TheTerminalsConsoleIsMadeWhenAskedForAndWired) {
  struct Case {
    const char* name;
    pc::ConsoleKind kind;
    bool wired;
    bool terminalMade;
  };
  const Case cases[] = {
      {"terminal, wired", pc::ConsoleKind::Terminal, true, true},
      {"headless, wired", pc::ConsoleKind::Headless, true, false},
      {"terminal, none wired", pc::ConsoleKind::Terminal, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so a pointer left by the first would make the headless case
    // look as if it had made a console.
    terminal = nullptr;
    auto config = pc::MachineConfig::ForTests();
    config.console = c.kind;
    pc::Machine& m = c.wired ? pc::Boot(config, Recording()) : pc::Boot(config);
    EXPECT_EQ(terminal != nullptr, c.terminalMade);
    if (c.terminalMade) {
      EXPECT_EQ(&m.Console(), terminal);
    }
    // The bell is counted in all three cases, so the fallback console must work as well as the
    // recorded one.
    m.Console().Bell();
    EXPECT_EQ(m.Console().BellsRung(), 1);
  }
}

}  // namespace
