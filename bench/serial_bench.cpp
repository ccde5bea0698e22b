// The serial path's speed on a TCP line with telnet framing, as the door uses
// it: bytes per second from PutChar to the wire and from the wire to GetChar
// through the UART model and the driver, and the round trip of one byte that
// the driver echoes, beside the raw TCP loopback round trip of the same run.
// The figures go to the standard output.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pc/abi/com.h"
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

constexpr size_t kBulkBytes = 4 << 20;
constexpr int kRoundTrips = 2000;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void NoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Boots a machine whose COM1 is connected to a fresh peer socket and opens
// the port as the door does; returns the peer's end.
int BootWithPeer(serial::SerialPort*& port) {
  uint16_t number = 0;
  const int server = bench::LoopbackListener(number);
  pc::MachineConfig config = pc::MachineConfig::ForTests();
  config.clock.virtualTime = false;
  config.com[0] = "tcp:127.0.0.1:" + std::to_string(number);
  pc::Boot(config, pc::AllHostBackends());
  const int peer = ::accept(server, nullptr, nullptr);
  ::close(server);
  NoDelay(peer);
  rtl::StartSystem();
  rtl::StartHeap();
  serial::StartSerialLayer();
  serial::SetFifo(pc::com::kIsaPlaces[0].base, true, 8);  // COM1
  serial::Driver().OpenPortAsFound(port, 0, 5000, 5000);
  serial::HardwareFlowOn(*port, 4000, 500, serial::HardwareFlowOptions::RtsCts);
  // The telnet offer is not part of the measurement.
  char offer[64];
  for (int i = 0; i < 100; ++i) {
    pc::TheMachine().Idle();
    if (::recv(peer, offer, sizeof offer, MSG_DONTWAIT) > 0) break;
  }
  return peer;
}

double PutCharToWire() {
  serial::SerialPort* port = nullptr;
  const int peer = BootWithPeer(port);
  std::atomic<size_t> got{0};
  std::thread reader([&] {
    std::vector<char> buffer(65536);
    while (got < kBulkBytes) {
      const ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  });
  const auto start = Clock::now();
  for (size_t sent = 0; sent < kBulkBytes;) {
    if (serial::Driver().TransmitReady(*port)) {
      serial::Driver().PutChar(*port, static_cast<uint8_t>('a' + sent % 26));
      ++sent;
    } else {
      pc::TheMachine().Idle();
    }
  }
  while (got < kBulkBytes) pc::TheMachine().Idle();
  const double rate = kBulkBytes / Seconds(start);
  reader.join();
  ::close(peer);
  serial::Driver().ClosePort(port);
  pc::PowerOff();
  return rate;
}

double WireToGetChar() {
  serial::SerialPort* port = nullptr;
  const int peer = BootWithPeer(port);
  std::thread writer([&] {
    std::string chunk(65536, 'x');
    for (size_t sent = 0; sent < kBulkBytes;) {
      const ssize_t n = ::send(peer, chunk.data(), std::min(chunk.size(), kBulkBytes - sent), 0);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  });
  const auto start = Clock::now();
  size_t got = 0;
  while (got < kBulkBytes) {
    if (serial::Driver().CharReady(*port)) {
      uint8_t ch;
      serial::Driver().GetChar(*port, ch);
      ++got;
    } else {
      pc::TheMachine().Idle();
    }
  }
  const double rate = kBulkBytes / Seconds(start);
  writer.join();
  ::close(peer);
  serial::Driver().ClosePort(port);
  pc::PowerOff();
  return rate;
}

struct Spread {
  double medianUs, p99Us;
};

Spread Of(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// The client sends one byte and waits for it to come back.
std::vector<double> Ping(int fd) {
  std::vector<double> samples;
  for (int i = 0; i < kRoundTrips; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    char back = 0;
    const auto start = Clock::now();
    if (::send(fd, &c, 1, 0) != 1 || ::recv(fd, &back, 1, 0) != 1) break;
    samples.push_back(Seconds(start) * 1e6);
  }
  return samples;
}

Spread EchoByDriver() {
  serial::SerialPort* port = nullptr;
  const int peer = BootWithPeer(port);
  std::vector<double> samples;
  std::atomic<bool> done{false};
  std::thread client([&] {
    samples = Ping(peer);
    done = true;
  });
  while (!done) {
    if (serial::Driver().CharReady(*port)) {
      uint8_t ch;
      serial::Driver().GetChar(*port, ch);
      serial::Driver().PutChar(*port, ch);
    } else {
      pc::TheMachine().Idle();
    }
  }
  client.join();
  ::close(peer);
  serial::Driver().ClosePort(port);
  pc::PowerOff();
  return Of(samples);
}

Spread EchoRaw() {
  uint16_t number = 0;
  const int server = bench::LoopbackListener(number);
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(number);
  ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int echo = ::accept(server, nullptr, nullptr);
  NoDelay(client);
  NoDelay(echo);
  std::thread echoer([&] {
    char c;
    while (::recv(echo, &c, 1, 0) == 1) ::send(echo, &c, 1, 0);
  });
  const Spread s = Of(Ping(client));
  ::shutdown(client, SHUT_RDWR);
  echoer.join();
  ::close(client);
  ::close(echo);
  ::close(server);
  return s;
}

}  // namespace

int main() {
  std::printf("PutChar to the wire:  %.0f bytes/s\n", PutCharToWire());
  std::printf("wire to GetChar:      %.0f bytes/s\n", WireToGetChar());
  const Spread driver = EchoByDriver();
  const Spread raw = EchoRaw();
  std::printf("echo by the driver:   median %.1f us, 99th percentile %.1f us\n", driver.medianUs,
              driver.p99Us);
  std::printf("raw TCP loopback:     median %.1f us, 99th percentile %.1f us\n", raw.medianUs,
              raw.p99Us);
  return 0;
}
