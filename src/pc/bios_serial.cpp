#include "pc/bios_serial.h"

#include "pc/abi/bda.h"
#include "pc/abi/vectors.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/portbus.h"
#include "pc/regs.h"
#include "pc/uart.h"

namespace pc {

namespace {

constexpr int kBiosComs = 4;
constexpr uint8_t kDefaultTimeout = 1;
// One unit of the timeout byte: about a second of polling on an AT.
constexpr int64_t kTimeoutUnitUs = 1000000;
// Divisors of the eight speeds of AL bits 5..7: 110 150 300 600 1200 2400 4800 9600.
constexpr uint16_t kDivisors[8] = {1047, 768, 384, 192, 96, 48, 24, 12};
constexpr uint8_t kFormatBits = 0x1F;  // AL bits 0..4 are the line control bits as they stand

struct Line {
  uint16_t base;
  uint8_t timeout;
};

bool FindLine(Machine& m, uint16_t dx, Line& line) {
  if (dx >= kBiosComs) return false;
  line.base = m.Mem().Read16(bda::At(bda::ComBase + 2 * dx));
  line.timeout = m.Mem().Read8(bda::At(bda::ComTimeouts + dx));
  return line.base != 0;
}

uint16_t Status(PortBus& bus, uint16_t base) {
  const uint8_t lsr = bus.In(base + uart::Reg::Lsr);
  return static_cast<uint16_t>(lsr << 8 | bus.In(base + uart::Reg::Msr));
}

// Polls until every bit of mask shows in the register, or the timeout; last
// is the value of the last read (reading the line status clears its errors,
// so the answer is made from that read).
bool WaitForBits(Machine& m, const Line& line, uint8_t reg, uint8_t mask, uint8_t& last) {
  const int64_t deadline = m.Clk().NowUs() + line.timeout * kTimeoutUnitUs;
  return WaitInService(
      m,
      [&] {
        last = m.Ports().In(line.base + reg);
        return (last & mask) == mask;
      },
      deadline);
}

void Serve(Machine& m, Regs& r) {
  Line line;
  if (!FindLine(m, r.dx, line)) return;
  PortBus& bus = m.Ports();
  const uint16_t base = line.base;
  switch (r.Ah()) {
    case Int14::Init: {
      const uint16_t divisor = kDivisors[r.Al() >> 5];
      bus.Out(base + uart::Reg::Lcr, uart::Lcr::Dlab);
      bus.Out(base + uart::Reg::Data, static_cast<uint8_t>(divisor));
      bus.Out(base + uart::Reg::Ier, static_cast<uint8_t>(divisor >> 8));
      bus.Out(base + uart::Reg::Lcr, r.Al() & kFormatBits);
      bus.Out(base + uart::Reg::Ier, 0);
      r.ax = Status(bus, base);
      break;
    }
    case Int14::Send: {
      bus.Out(base + uart::Reg::Mcr, uart::Mcr::Dtr | uart::Mcr::Rts);
      uint8_t msr, lsr = 0;
      const bool ready =
          WaitForBits(m, line, uart::Reg::Msr, uart::Msr::Dsr | uart::Msr::Cts, msr) &&
          WaitForBits(m, line, uart::Reg::Lsr, uart::Lsr::HoldingEmpty, lsr);
      if (ready) bus.Out(base + uart::Reg::Data, r.Al());
      r.SetAh(ready ? lsr : lsr | Int14::TimedOut);
      break;
    }
    case Int14::Receive: {
      bus.Out(base + uart::Reg::Mcr, uart::Mcr::Dtr);
      uint8_t msr, lsr = 0;
      const bool ready = WaitForBits(m, line, uart::Reg::Msr, uart::Msr::Dsr, msr) &&
                         WaitForBits(m, line, uart::Reg::Lsr, uart::Lsr::DataReady, lsr);
      if (!ready) {
        r.SetAh(lsr | Int14::TimedOut);
        break;
      }
      r.SetAl(bus.In(base + uart::Reg::Data));
      r.SetAh(lsr & uart::Lsr::Errors);
      break;
    }
    case Int14::Status:
      r.ax = Status(bus, base);
      break;
    default:
      break;  // the AT BIOS has no more functions
  }
}

}  // namespace

void StartBiosSerial(Machine& m) {
  for (int i = 0; i < kBiosComs; ++i)
    m.Mem().Write8(bda::At(bda::ComTimeouts + i), kDefaultTimeout);
  InstallBiosService(m, kSerialInt, &Serve);
}

}  // namespace pc
