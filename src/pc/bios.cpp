#include "pc/bios.h"

#include "pc/abi/bda.h"
#include "pc/abi/system.h"
#include "pc/abi/vectors.h"
#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/regs.h"

namespace pc {

namespace {

constexpr uint16_t kModelByteOffset = 0xFFFE;
constexpr uint16_t kConfigTableOffset = 0xE6F5;  // where the AT BIOS keeps it
constexpr uint16_t kConventionalKb = 640;
constexpr int kComPorts = 4;

struct ModelInfo {
  uint8_t model, submodel;
  uint8_t features;
};
// Feature byte 1 of the configuration table.
namespace Feature {
constexpr uint8_t MicroChannel = 0x02;
constexpr uint8_t KeyboardIntercept = 0x10;  // int 09h calls int 15h 4Fh
constexpr uint8_t RealTimeClock = 0x20;
constexpr uint8_t SecondPic = 0x40;
constexpr uint8_t At = SecondPic | RealTimeClock | KeyboardIntercept;
}  // namespace Feature
// An AT (model FCh, submodel 01h) and a PS/2 model 80 (F8h, 00h).
constexpr ModelInfo kAt{0xFC, 0x01, Feature::At};
constexpr ModelInfo kPs2{0xF8, 0x00, Feature::At | Feature::MicroChannel};

namespace Equipment {
constexpr uint16_t Coprocessor = 0x0002;
constexpr uint16_t VideoShift = 4;  // 2: 80x25 colour, 3: 80x25 monochrome
constexpr uint16_t Colour80 = 2;
constexpr uint16_t Mono80 = 3;
constexpr uint16_t SerialShift = 9;  // bits 9-11, the number of serial ports
}  // namespace Equipment

void WriteConfigTable(Memory& mem, const ModelInfo& info) {
  const uint32_t table = FarPtr{kConfigTableOffset, kRomSegment}.Linear();
  mem.Write16(table, 8);  // bytes that follow
  mem.Write8(table + 2, info.model);
  mem.Write8(table + 3, info.submodel);
  mem.Write8(table + 4, 0);  // BIOS revision
  mem.Write8(table + 5, info.features);
  for (uint32_t i = 6; i < 10; ++i) mem.Write8(table + i, 0);
  mem.Write8(FarPtr{kModelByteOffset, kRomSegment}.Linear(), info.model);
}

uint16_t EquipmentWord(Memory& mem, VideoAdapter video) {
  uint16_t serial = 0;
  for (int i = 0; i < kComPorts; ++i) serial += mem.Read16(bda::At(bda::ComBase + 2 * i)) != 0;
  const uint16_t videoBits = video == VideoAdapter::Mono ? Equipment::Mono80 : Equipment::Colour80;
  return static_cast<uint16_t>(Equipment::Coprocessor | videoBits << Equipment::VideoShift |
                               serial << Equipment::SerialShift);
}

// int 11h and 12h answer from the data area, where a program may have changed them.
void EquipmentList(Machine& machine, Regs& r) {
  r.ax = machine.Mem().Read16(bda::At(bda::Equipment));
}

void MemorySize(Machine& machine, Regs& r) {
  r.ax = machine.Mem().Read16(bda::At(bda::MemorySizeKb));
}

// int 15h: the system services this machine has.
void SystemServices(Machine& machine, Regs& r) {
  if (r.ax == SystemFn::ReleaseTimeSlice) {
    machine.Idle();
    return;
  }
  switch (r.Ah()) {
    case SystemFn::SystemConfiguration:
      r.es = kRomSegment;
      r.bx = kConfigTableOffset;
      r.SetAh(0);
      r.SetCarry(false);
      break;
    case SystemFn::KeyboardIntercept:
      r.SetCarry(true);  // the scan code goes on as it is
      break;
    case SystemFn::EventWait:
      if (r.Al() == SystemFn::EventWaitSet) {
        // The carry tells the program that one is set already.
        r.SetCarry(!machine.Clk().StartEventWait(uint32_t{r.cx} << 16 | r.dx, FarPtr{r.bx, r.es}));
      } else if (r.Al() == SystemFn::EventWaitCancel) {
        machine.Clk().CancelEventWait();
        r.SetCarry(false);
      } else {
        r.SetAh(SystemFn::Unsupported);
        r.SetCarry(true);
      }
      break;
    case SystemFn::Wait: {
      // Wakes at the end of the wait, so that a 5 ms click lasts 5 ms.
      const int64_t until = machine.Clk().NowUs() + (int64_t{r.cx} << 16 | r.dx);
      WaitInService(
          machine, [] { return false; }, until);
      r.SetCarry(false);
      break;
    }
    default:
      r.SetAh(SystemFn::Unsupported);
      r.SetCarry(true);
      break;
  }
}

// int 2Fh: the machine's own answer is the idle call; the XMS driver chains
// in front of it.
void Multiplex(Machine& machine, Regs& r) {
  if (r.ax == kReleaseVmTimeSlice) {
    machine.Idle();
    r.SetAl(0);  // the slice was given away
  }
}

}  // namespace

void InstallBiosService(Machine& machine, uint8_t number, BiosService serve) {
  Interrupts& ints = machine.Ints();
  ints.SetVector(number, ints.RegisterNative([&machine, serve](Regs& r) { serve(machine, r); }));
}

bool WaitInService(Machine& m, const std::function<bool()>& done, int64_t deadlineUs) {
  Interrupts& ints = m.Ints();
  const bool wasEnabled = ints.Enabled();
  ints.SetEnabled(true);
  m.Service();
  bool finished = done();
  while (!finished && m.Clk().NowUs() < deadlineUs) {
    m.Wait(deadlineUs);
    finished = done();
  }
  ints.SetEnabled(wasEnabled);
  return finished;
}

void StartBios(Machine& machine) {
  Memory& mem = machine.Mem();
  WriteConfigTable(mem, machine.Config().model == Model::Ps2 ? kPs2 : kAt);
  mem.Write16(bda::At(bda::Equipment), EquipmentWord(mem, machine.Config().video));
  mem.Write16(bda::At(bda::MemorySizeKb), kConventionalKb);

  InstallBiosService(machine, kEquipmentInt, &EquipmentList);
  InstallBiosService(machine, kMemorySizeInt, &MemorySize);
  InstallBiosService(machine, kSystemInt, &SystemServices);
  InstallBiosService(machine, kMultiplexInt, &Multiplex);
}

}  // namespace pc
