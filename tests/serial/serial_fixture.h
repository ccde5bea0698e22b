// A test machine with the serial layer started as the program starts it,
// COM1 a UART (16550A unless asked) on a scripted line.
#pragma once
#include <string>

#include "pc/clock.h"
#include "pc/host_backends.h"
#include "pc/uart.h"
#include "rtl/heap.h"
#include "rtl/system.h"
#include "serial/port.h"
#include "serial/portio.h"
#include "serial/startup.h"
#include "serial/timers.h"
#include "serial/uart.h"
#include "serial/util.h"
#include "support/fixture.h"
#include "support/line_script.h"

class SerialTest : public MachineTest {
 protected:
  void SetUp() override { Start(pc::MachineConfig::ForTests()); }

  // With scripted false COM1 keeps the line its configuration gives, opened
  // by hostBackends.
  void Start(pc::MachineConfig config, const std::string& com1 = "idle", bool scripted = true) {
    config.com[0] = com1;
    pc::Boot(config, hostBackends);
    rtl::StartSystem();
    rtl::StartHeap();
    serial::StartSerialLayer();
    uart = pc::TheMachine().Com(0);
    if (uart && scripted) {
      auto script = std::make_unique<pc::ScriptLine>();
      line = script.get();
      uart->Connect(std::move(script));
    }
  }
  // Opens COM1 as the door does, with buffers of the given sizes.
  serial::SerialPort* Open(uint16_t in = 5000, uint16_t out = 5000) {
    serial::SerialPort* port = nullptr;
    serial::Driver().OpenPortAsFound(port, 0, in, out);
    return port;
  }
  // A round moves the machine's time on: the line's characters arrive one
  // per character time.
  static constexpr int64_t kSettleUs = 2000;
  // Lets the machine take in what the line has and deliver the interrupts.
  void Settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
      pc::TheMachine().Clk().Advance(kSettleUs);
      pc::TheMachine().Service();
    }
  }
  std::string Sent() const { return std::string(line->sent.begin(), line->sent.end()); }

  // None: COM1 is idle or scripted; the tests of real lines wire the host's.
  pc::HostBackends hostBackends;
  pc::Uart* uart = nullptr;
  pc::ScriptLine* line = nullptr;
};
