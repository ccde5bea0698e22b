// The terminal console's costs at the machine's delivery points: drawing when
// nothing changed (every idle call), when a cell changed, a whole new screen,
// and taking in keys. The console runs on a pseudo-terminal whose other end
// is drained; the figures go to the standard error.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "pc/config.h"
#include "pc/cpu.h"
#include "pc/host/backends.h"
#include "pc/host/console.h"
#include "pc/machine.h"
#include "support.h"

using bench::NanosecondsPerCall;

// Standard input and output are swapped for a pseudo-terminal before the machine boots and put
// back after it powers off, while a second thread empties the other end throughout.
int main() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("pseudo-terminal");
    return 1;
  }
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  std::atomic<bool> done{false};
  // Without a reader the terminal's buffer would fill and block the console's writes, stalling the
  // timings.
  std::thread drain([&] {
    char buffer[65536];
    pollfd p{master, POLLIN, 0};
    while (!done) {
      // The 10 ms timeout lets the loop look at done again when no output comes; read runs only
      // after poll reports something, so it cannot hang the join.
      if (::poll(&p, 1, 10) > 0 && ::read(master, buffer, sizeof buffer) <= 0) break;
    }
  });
  ::setenv("TERM", "xterm-256color", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  const int saved[2] = {::dup(0), ::dup(1)};
  ::dup2(slave, 0);
  ::dup2(slave, 1);

  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.console = pc::ConsoleKind::Terminal;
  config.clock.virtualTime = false;
  pc::Machine& m = pc::Boot(config, pc::AllHostBackends());
  pc::HostConsole& console = m.Console();
  const uint16_t video = 0xB800;

  const double unchanged = NanosecondsPerCall(200000, [&](int) { console.Present(); });
  // Each call writes one character byte, at an even offset. Call 0 puts 'A' in cell 0 and call
  // 2000 puts 'Y' there (2000 % 26 = 24), so later laps still change the cell.
  const double oneCell = NanosecondsPerCall(20000, [&](int i) {
    pc::Poke(video, 2 * (i % 2000), static_cast<uint8_t>('A' + i % 26));
    console.Present();
  });
  const double wholeScreen = NanosecondsPerCall(2000, [&](int i) {
    for (int cell = 0; cell < 2000; ++cell) {
      // Adding i shifts the pattern every round: cell 0 gets 0xB0, then 0xB1, so no cell keeps its
      // character.
      pc::Poke(video, static_cast<uint16_t>(2 * cell), static_cast<uint8_t>(0xB0 + (i + cell) % 3));
      pc::Poke(video, static_cast<uint16_t>(2 * cell + 1), static_cast<uint8_t>(i));
    }
    console.Present();
  });
  const double pump = NanosecondsPerCall(200000, [&](int) { m.Service(); });
  pc::PowerOff();

  ::dup2(saved[0], 0);
  ::dup2(saved[1], 1);
  // Set only after PowerOff, so output written during shutdown is still drained.
  done = true;
  drain.join();
  std::fprintf(stderr,
               "terminal console, 80x25 on a pseudo-terminal:\n"
               "  Present, nothing changed:   %8.0f ns\n"
               "  Present, one cell changed:  %8.0f ns\n"
               "  Present, whole new screen:  %8.0f ns\n"
               "  delivery point, no input:   %8.0f ns\n",
               unchanged, oneCell, wholeScreen, pump);
  return 0;
}
