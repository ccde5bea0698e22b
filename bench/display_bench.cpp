// The board's screens and the watchdog: how long DisplayFile takes to show a
// screenful of ANSI text on the local screen (one SendText per character,
// read through the shared text file's 128-byte buffer), and what one pass
// of the watchdog's checks costs (the DOS clock and the inactivity timer
// read), which the key wait runs many times a second. The figures go to
// the standard error.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/display.h"
#include "door/options.h"
#include "door/startup.h"
#include "door/timelimit.h"
#include "door/watchdog.h"
#include "pc/config.h"
#include "pc/machine.h"
#include "support.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::MicrosecondsSince;

// 24 rows of 78 columns in changing colours, as a board's screen might be.
std::string AnsiScreen() {
  std::string s;
  for (int row = 0; row < 24; ++row) {
    s += "\x1b[1;3" + std::to_string(row % 8) + "m";
    for (int column = 0; column < 78; ++column) s += static_cast<char>('A' + (row + column) % 26);
    s += "\r\n";
  }
  return s;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/displaybench.XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string screen = AnsiScreen();
  std::ofstream(dir + "/SCREEN.ANS", std::ios::binary) << screen;

  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.clock.virtualTime = false;
  pc::Boot(config);
  door::StartSubsystems();
  door::Options().Ansi = true;
  const rtl::PString name(std::string("C:") + dir + "/SCREEN");

  std::vector<double> shows;
  for (int i = 0; i < 30; ++i) {
    const auto start = Clock::now();
    door::DisplayFile(name, false);
    shows.push_back(MicrosecondsSince(start));
  }
  const double show = Median(shows);

  // A call with time to spare: no warning and no end in the passes.
  door::CallTime().TimeAllowance = 999;
  door::CallTime().start = door::GetDosTime();
  door::StartKeyWait();
  constexpr int kPasses = 100000;
  const auto start = Clock::now();
  for (int i = 0; i < kPasses; ++i) door::RunWatchdogChecks();
  const double pass = MicrosecondsSince(start) / kPasses;

  std::fprintf(stderr,
               "DisplayFile of a %zu-byte ANSI screen, local mode, median of 30: %.0f us "
               "(%.2f us a character)\n"
               "one pass of the watchdog's checks: %.2f us\n",
               screen.size(), show, show / screen.size(), pass);
  pc::PowerOff();
  std::filesystem::remove_all(dir);
  return 0;
}
