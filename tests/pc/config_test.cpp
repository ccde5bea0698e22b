// The machine's configuration from the environment: what a caller's line on
// standard input and output changes about the console and the messages.
#include "pc/config.h"

#include <cstdlib>
#include <string>

#include "support/fixture.h"

namespace {

TEST(ConfigTest, ACallerOnStandardInputAndOutputOwnsThem) {
  const struct {
    const char* com1;
    const char* console;  // DOORPC_CONSOLE, or none
    int messageFd;
    bool hangUpSignals;
    const char* error;
  } cases[] = {
      {"stdio", nullptr, 2, true, ""},
      {"stdio,telnet", "none", 2, true, ""},
      {"stdio", "tty", 1, false,
       "DOORPC_CONSOLE=tty: standard input and output are the caller's line"},
      {"fd:0,telnet", nullptr, 1, true, ""},
      {"tcp-listen:127.0.0.1:0", nullptr, 1, true, ""},
      {"idle", nullptr, 1, false, ""},
      {"none", nullptr, 1, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.com1) + " console " + (c.console ? c.console : "unset"));
    setenv("DOORPC_COM1", c.com1, 1);
    if (c.console) {
      setenv("DOORPC_CONSOLE", c.console, 1);
    } else {
      unsetenv("DOORPC_CONSOLE");
    }
    std::string error;
    const pc::MachineConfig config = pc::MachineConfig::FromHost(0, nullptr, &error);
    unsetenv("DOORPC_COM1");
    unsetenv("DOORPC_CONSOLE");
    EXPECT_EQ(error, c.error);
    if (!error.empty()) continue;
    EXPECT_EQ(config.messageFd, c.messageFd);
    EXPECT_EQ(config.hangUpSignals, c.hangUpSignals);
  }
}

}  // namespace
