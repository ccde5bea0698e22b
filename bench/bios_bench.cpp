// The BIOS devices' costs: a live read of the tick count on the host and the
// virtual clock, int 16h's key check, the teletype with scrolling, how many
// reads a wait for the next tick takes, and the processor time spent while a
// door idles waiting for a key. The figures go to the standard error.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "pc/abi/bda.h"
#include "pc/abi/keyboard.h"
#include "pc/abi/system.h"
#include "pc/abi/vectors.h"
#include "pc/abi/video.h"
#include "pc/clock.h"
#include "pc/config.h"
#include "pc/cpu.h"
#include "pc/machine.h"
#include "support.h"

namespace {

using bench::CpuUs;
using bench::NanosecondsPerCall;

// Reads of the tick count's low byte until it changes, from a tick edge on.
long ReadsPerTick() {
  const uint8_t first = pc::Peek(0x40, pc::bda::TickCount);
  while (pc::Peek(0x40, pc::bda::TickCount) == first) {
  }
  const uint8_t edge = pc::Peek(0x40, pc::bda::TickCount);
  long reads = 0;
  while (pc::Peek(0x40, pc::bda::TickCount) == edge) ++reads;
  return reads;
}

void Report(const char* clockName, bool virtualTime) {
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.clock.virtualTime = virtualTime;
  pc::Machine& m = pc::Boot(config);

  const double tickRead =
      NanosecondsPerCall(1'000'000, [](int) { (void)pc::PeekD(0x40, pc::bda::TickCount); });
  const double keyCheck = NanosecondsPerCall(1'000'000, [](int) {
    pc::Regs r;
    r.SetAh(pc::KeyboardFn::Check);
    pc::Intr(pc::kKeyboardInt, r);
  });
  const double teletype = NanosecondsPerCall(1'000'000, [](int i) {
    pc::Regs r;
    r.SetAh(pc::VideoFn::Teletype);
    r.SetAl(static_cast<uint8_t>(i % 81 == 80 ? '\n' : 'a' + i % 26));
    pc::Intr(pc::kVideoInt, r);
  });
  const long reads = ReadsPerTick();
  std::fprintf(stderr,
               "%s clock: tick count read %.0f ns, int 16h key check %.0f ns, "
               "teletype %.0f ns a character (%.1f M/s, scrolling), %ld reads a tick\n",
               clockName, tickRead, keyCheck, teletype, 1000.0 / teletype, reads);

  if (!virtualTime) {
    const int64_t cpu = CpuUs(), wall = m.Clk().NowUs();
    while (m.Clk().NowUs() - wall < 1'000'000) {
      pc::Regs r;
      r.SetAh(pc::KeyboardFn::Check);
      pc::Intr(pc::kKeyboardInt, r);
      r.ax = pc::SystemFn::ReleaseTimeSlice;
      pc::Intr(pc::kSystemInt, r);
      r.ax = pc::kReleaseVmTimeSlice;
      pc::Intr(pc::kMultiplexInt, r);
    }
    const double share = 100.0 * (CpuUs() - cpu) / (m.Clk().NowUs() - wall);
    std::fprintf(stderr, "host clock: a door waiting for a key uses %.2f%% of a processor\n",
                 share);
  }
  pc::PowerOff();
}

}  // namespace

int main() {
  Report("host", false);
  Report("virtual", true);
  return 0;
}
