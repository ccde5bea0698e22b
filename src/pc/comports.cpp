#include "pc/comports.h"

#include <cstdio>
#include <string>

#include "pc/abi/bda.h"
#include "pc/host/line_setting.h"
#include "pc/host_backends.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

namespace {

// As the AT BIOS does for an interrupt nobody claimed: end it at the
// controllers so that lower levels are not blocked.
void InstallUnexpectedIrqHandlers(Machine& m) {
  const FarPtr master = m.Ints().RegisterNative(
      [&m](Regs&) { m.Ports().Out(pic::kMasterPort, pic::kNonSpecificEoi); });
  const FarPtr slave = m.Ints().RegisterNative([&m](Regs&) {
    m.Ports().Out(pic::kSlavePort, pic::kNonSpecificEoi);
    m.Ports().Out(pic::kMasterPort, pic::kNonSpecificEoi);
  });
  for (uint8_t irq = 2; irq < 16; ++irq) {
    const uint8_t vector = pic::VectorOfIrq(irq);
    if (m.Ints().Vector(vector).IsNull()) m.Ints().SetVector(vector, irq < 8 ? master : slave);
  }
}

// Line settings, handshake lines and OUT2 as a board leaves an open port.
void LeaveAsBoard(Uart& uart) {
  const uint16_t divisor = com::kUartClockHz / kBoardBaud;
  uart.Write(uart::Reg::Lcr, uart::Lcr::Dlab);
  uart.Write(uart::Reg::Data, static_cast<uint8_t>(divisor));
  uart.Write(uart::Reg::Ier, static_cast<uint8_t>(divisor >> 8));
  uart.Write(uart::Reg::Lcr, 0x03);  // 8 data bits, no parity, 1 stop bit
  uart.Write(uart::Reg::Mcr, uart::Mcr::Dtr | uart::Mcr::Rts | uart::Mcr::Out2);
}

}  // namespace

ComPlace ComPlaceOf(int index, Model model) {
  if (model == Model::Ps2 && (index == 2 || index == 3)) return com::kPs2Places[index - 2];
  return com::kIsaPlaces[index];
}

ComPorts BootComPorts(Machine& m, Pics& pics, const HostBackends& backends) {
  InstallUnexpectedIrqHandlers(m);
  ComPorts ports;
  int listed = 0;
  for (int i = 0; i < kComPorts; ++i) {
    LineSpec spec;
    std::string error;
    if (!ParseLineSpec(m.Config().com[i], i, spec, &error)) {
      std::fprintf(stderr, "DOORPC_COM%d: %s\n", i + 1, error.c_str());
      spec = LineSpec();
    }
    if (spec.kind == LineKind::None) continue;
    spec.clockSpeed = m.Config().clock.speed;
    const ComPlace place = ComPlaceOf(i, m.Config().model);
    const uint8_t source = static_cast<uint8_t>(i);
    ports[i] = std::make_unique<Uart>(m.Ports(), m.Clk(), place.base, spec.uart,
                                      IrqWire{&pics, place.irq, source}, m);
    m.AddPollSource(ports[i].get());
    LeaveAsBoard(*ports[i]);
    std::unique_ptr<SerialLine> line = backends.OpenLine(spec, &error);
    if (!line && !error.empty()) {
      std::fprintf(stderr, "DOORPC_COM%d: %s\n", i + 1, error.c_str());
    }
    if (line) ports[i]->Connect(std::move(line));
    // The BIOS lists the first four ports it finds, in order.
    if (i < 4)
      m.Mem().Write16(
          FarPtr{static_cast<uint16_t>(bda::ComBase + 2 * listed++), kBiosDataSegment}.Linear(),
          place.base);
  }
  return ports;
}

}  // namespace pc
