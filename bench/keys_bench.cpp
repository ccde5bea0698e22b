// Key input over a real line: a caller on TCP loopback sends keys to the
// door's port (UART driver, telnet framing). Reports how long 2000 bare polls
// of KeyAvailable last, how soon a lone ESC (which waits out the polls for
// the rest of a sequence, each empty one paused at the port's speed) and a
// cursor sequence come out of GetKey, the processor time the lone ESC's wait
// uses, and the processor time GetKey uses while it waits for a key. The
// figures go to the standard error.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "door/keys.h"
#include "door/options.h"
#include "pc/config.h"
#include "pc/host/backends.h"
#include "pc/machine.h"
#include "rtl/heap.h"
#include "rtl/system.h"
#include "serial/port.h"
#include "serial/portio.h"
#include "serial/startup.h"
#include "serial/timers.h"
#include "serial/uart.h"
#include "serial/util.h"
#include "support.h"

namespace {

using bench::Clock;
using bench::CpuUs;
using bench::Median;
using bench::MicrosecondsSince;

// COM1 carries a caller on loopback; the door's port is open as the door
// opens it, in remote mode. Returns the caller's end.
int BootWithCaller() {
  uint16_t number = 0;
  const int server = bench::LoopbackListener(number);
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.clock.virtualTime = false;
  config.com[0] = "tcp:127.0.0.1:" + std::to_string(number);
  pc::Boot(config, pc::AllHostBackends());
  const int caller = ::accept(server, nullptr, nullptr);
  ::close(server);
  const int one = 1;
  ::setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  rtl::StartSystem();
  rtl::StartHeap();
  serial::StartSerialLayer();
  door::StartDoorRun();
  door::StartKeys();
  serial::Driver().OpenPortAsFound(door::Run().port, 0, 5000, 5000);
  serial::HardwareFlowOn(*door::Run().port, 4000, 500, serial::HardwareFlowOptions::RtsCts);
  door::Options().LocalMode = false;
  // The telnet offer is not part of the measurement.
  char offer[64];
  for (int i = 0; i < 100; ++i) {
    pc::TheMachine().Idle();
    if (::recv(caller, offer, sizeof offer, MSG_DONTWAIT) > 0) break;
  }
  return caller;
}

// The time from the caller's write to the key leaving GetKey.
double KeyLatencyUs(int caller, const std::string& bytes, uint8_t expected) {
  std::vector<double> times;
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    ::send(caller, bytes.data(), bytes.size(), 0);
    if (door::GetKey() != expected) {
      std::fprintf(stderr, "unexpected key\n");
      return -1;
    }
    times.push_back(MicrosecondsSince(start));
  }
  return Median(times);
}

}  // namespace

int main() {
  const int caller = BootWithCaller();

  // The sequence wait: 2000 tests of KeyAvailable with nothing arriving.
  std::vector<double> windows;
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    for (int n = 0; n < 2000; ++n) (void)door::KeyAvailable();
    windows.push_back(MicrosecondsSince(start));
  }
  const double windowUs = Median(windows);

  const int64_t escCpu = CpuUs();
  const auto escStart = Clock::now();
  const double loneEsc = KeyLatencyUs(caller, "\x1b", door::Key::Esc);
  const double escShare = 100.0 * (CpuUs() - escCpu) / MicrosecondsSince(escStart);
  const double sequence = KeyLatencyUs(caller, "\x1b[A", door::Key::Up);
  const double plain = KeyLatencyUs(caller, "y", 'y');

  // A caller who waits two seconds before the key.
  std::thread late([caller] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ::send(caller, "k", 1, 0);
  });
  const int64_t cpu = CpuUs();
  const auto start = Clock::now();
  (void)door::GetKey();
  const double share = 100.0 * (CpuUs() - cpu) / MicrosecondsSince(start);
  late.join();

  std::fprintf(
      stderr,
      "2000 polls of KeyAvailable without a pause (UART driver): %.0f us\n"
      "caller's key to GetKey at %d bps, median of 50: plain key %.0f us, ESC [ A %.0f us, "
      "lone ESC %.0f us (its wait %.1f%% of a processor)\n"
      "GetKey waiting 2 s for a key: %.2f%% of a processor\n",
      windowUs, static_cast<int>(door::Run().port->Baud), plain, sequence, loneEsc, escShare,
      share);
  ::close(caller);
  pc::PowerOff();
  return 0;
}
