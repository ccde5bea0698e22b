// build/lineecho [uart|fossil]: a line check for a sysop. Boots the emulated
// PC from the environment (DOORPC_COM1, DOORPC_FOSSIL), opens COM1 through
// the UART driver or the FOSSIL driver as a door would, waits for a caller
// and sends back every byte upper-cased, until the caller sends Ctrl-D or
// hangs up. Exit code 0, or the CommStatus of a failed open modulo 256.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/abi/system.h"
#include "pc/abi/vectors.h"
#include "pc/config.h"
#include "pc/cpu.h"
#include "pc/host/backends.h"
#include "pc/machine.h"
#include "rtl/heap.h"
#include "rtl/system.h"
#include "serial/fossil.h"
#include "serial/port.h"
#include "serial/portio.h"
#include "serial/startup.h"
#include "serial/timers.h"
#include "serial/uart.h"
#include "serial/util.h"

namespace {

constexpr uint8_t kEnd = 0x04;
constexpr uint16_t kWaitTicks = 18;

void ReleaseTimeSlice() {
  pc::Regs r;
  r.ax = pc::SystemFn::ReleaseTimeSlice;
  pc::Intr(pc::kSystemInt, r);
}

int Echo(bool fossil) {
  rtl::StartSystem();
  rtl::StartHeap();
  serial::StartSerialLayer();
  if (fossil) serial::InstallFossilDriver();
  serial::SerialPort* port = nullptr;
  serial::Driver().OpenPortAsFound(port, 0, 5000, 5000);
  if (!port) {
    std::printf("open failed: %u\n", serial::GetCommStatus());
    return serial::GetCommStatus() % 256;
  }
  // As a door does: the caller is held with RTS, output waits for CTS.
  serial::HardwareFlowOn(*port, 4000, 500, serial::HardwareFlowOptions::RtsCts);
  std::printf("COM1 open through the %s driver\n", fossil ? "FOSSIL" : "UART");
  std::fflush(stdout);
  while (!serial::CarrierDetect(*port)) ReleaseTimeSlice();
  for (;;) {
    // A silent caller costs nothing: the wait gives its time slices away.
    while (!serial::Driver().CharReady(*port) && serial::CarrierDetect(*port)) {
      ReleaseTimeSlice();
    }
    uint8_t b;
    if (!serial::Driver().CharReady(*port)) break;
    serial::Driver().GetChar(*port, b);
    if (b == kEnd) break;
    while (!serial::Driver().TransmitReady(*port) && serial::CarrierDetect(*port)) {
      ReleaseTimeSlice();
    }
    serial::Driver().PutChar(*port, static_cast<uint8_t>(std::toupper(b)));
  }
  serial::DrainOutput(*port, kWaitTicks);
  serial::Driver().ClosePort(port);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: scrawler-lineecho [uart|fossil]\nManual: scrawler-lineecho(1)\n";
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool fossil = argc > 1 && std::strcmp(argv[1], "fossil") == 0;
  if (argc > 1 && !fossil && std::strcmp(argv[1], "uart") != 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const pc::MachineConfig config = pc::MachineConfig::FromHost(argc, argv);
  pc::Boot(config, pc::AllHostBackends());
  int code = 0;
  const int halted = rtl::RunProgram([&] { code = Echo(fossil); });
  pc::PowerOff();
  return halted ? halted : code;
}
