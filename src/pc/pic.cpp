// The 8259A, after Intel's 8259A Programmable Interrupt Controller data
// sheet, wired as the IBM PC AT Technical Reference wires the pair: the slave
// on the master's IR2, edge-triggered as the BIOS initialises them. Modelled:
// the initialisation words (edge or level, single or cascaded, auto-EOI),
// the fully nested mode with rotation and set priority (OCW2), specific and
// non-specific EOI, special mask mode (OCW3: a non-specific EOI passes over
// a level masked in service), the poll command, IRR and ISR reads, and the
// spurious IRQ 7 that an acknowledge finds when the request went away. Not
// modelled: buffered mode and the 8080/8085 call vectors.
#include "pc/pic.h"

#include <bit>

#include "pc/trace_events.h"

namespace pc {

void Pic8259::Reset() {
  // The slave role is wiring that Pics sets once, in its constructor, so it must outlive the
  // reset.
  const bool slave = slave_;
  *this = Pic8259();
  slave_ = slave;
}

int Pic8259::TopRank(uint8_t levels) const {
  // Rotated so that bit n is the level of rank n: the lowest bit set is the top.
  const int first = (lowest_ + 1) & 7;
  return std::countr_zero(static_cast<uint8_t>(std::rotr(levels, first)));
}

int Pic8259::EoiLevel() const {
  // The 8259A: in special mask mode a non-specific EOI leaves an in-service
  // level that is masked alone and ends the highest one that is not: the
  // level whose handler opened the mode and masked itself stays in service
  // while the lower level it let through is ended.
  const uint8_t levels = specialMask_ ? isr_ & ~imr_ : isr_;
  return levels ? LevelOfRank(TopRank(levels)) : -1;
}

int Pic8259::Best() const {
  if (initStep_ != 0) return -1;
  uint8_t requests = irr_ & ~imr_;
  if (specialMask_) requests &= ~isr_;
  if (!requests) return -1;
  const int rank = TopRank(requests);
  // Fully nested: only a level above everything in service gets through.
  if (!specialMask_ && isr_ && TopRank(isr_) <= rank) return -1;
  return LevelOfRank(rank);
}

uint8_t Pic8259::Acknowledge(uint8_t irq) {
  const uint8_t bit = static_cast<uint8_t>(1 << irq);
  // In edge mode the request is used up here; in level mode it stands until the input falls.
  if (!levelMode_) irr_ &= ~bit;
  if (autoEoi_) {
    if (rotateOnAutoEoi_) lowest_ = irq;
  } else {
    isr_ |= bit;
  }
  return static_cast<uint8_t>(vectorBase_ + irq);
}

void Pic8259::SetInput(uint8_t irq, bool level) {
  const uint8_t bit = static_cast<uint8_t>(1 << irq);
  const bool was = inputs_ & bit;
  if (level) {
    inputs_ |= bit;
    if (levelMode_ || !was) irr_ |= bit;
  } else {
    inputs_ &= ~bit;
    irr_ &= ~bit;
  }
}

void Pic8259::Eoi(int level) {
  // -1 comes from an EOI that names no level when nothing is in service.
  if (level < 0) return;
  isr_ &= ~(1 << level);
}

uint8_t Pic8259::Read(uint8_t offset) {
  if (offset & 1) return imr_;
  if (poll_) {
    // A poll command acknowledges the best request as an INTA would.
    poll_ = false;
    const int best = Best();
    if (best < 0) return 0;
    Acknowledge(static_cast<uint8_t>(best));
    // Bit 7 tells a request from the plain 0 of none: level 3 reads as 83h.
    return static_cast<uint8_t>(0x80 | best);
  }
  return readIsr_ ? isr_ : irr_;
}

void Pic8259::Write(uint8_t offset, uint8_t value) {
  if (!(offset & 1)) {
    if (value & pic::Icw1::Init) {
      // The input lines stay as they are; a request needs a new edge.
      const bool slave = slave_;
      const uint8_t inputs = inputs_;
      *this = Pic8259();
      slave_ = slave;
      inputs_ = inputs;
      needIcw4_ = value & pic::Icw1::NeedIcw4;
      single_ = value & pic::Icw1::Single;
      levelMode_ = value & pic::Icw1::LevelTriggered;
      initStep_ = 2;
      return;
    }
    if (value & pic::Ocw3::Marker) {
      if (value & pic::Ocw3::ReadRegister) readIsr_ = value & pic::Ocw3::ReadIsr;
      if (value & pic::Ocw3::ChangeSpecialMask) specialMask_ = value & pic::Ocw3::SpecialMask;
      poll_ = value & pic::Ocw3::Poll;
      return;
    }
    // OCW2.
    const bool eoi = value & pic::Ocw2::Eoi;
    const bool specific = value & pic::Ocw2::Specific;
    const bool rotate = value & pic::Ocw2::Rotate;
    const int named = value & pic::Ocw2::Level;
    if (eoi) {
      const int level = specific ? named : EoiLevel();
      Eoi(level);
      if (rotate && level >= 0) lowest_ = static_cast<uint8_t>(level);
    } else if (specific && rotate) {
      lowest_ = static_cast<uint8_t>(named);  // set priority
    } else if (!specific) {
      rotateOnAutoEoi_ = rotate;
    }
    return;
  }
  switch (initStep_) {
    case 2:
      vectorBase_ = value & 0xF8;
      initStep_ = single_ ? (needIcw4_ ? 4 : 0) : 3;
      return;
    case 3:
      icw3_ = value;
      initStep_ = needIcw4_ ? 4 : 0;
      return;
    case 4:
      autoEoi_ = value & pic::Icw4::AutoEoi;
      initStep_ = 0;
      return;
    default:
      imr_ = value;
  }
}

Pics::Pics(PortBus& bus) : bus_(bus) {
  slave_.SetSlave(true);
  bus_.Map(pic::kMasterPort, 2, this);
  bus_.Map(pic::kSlavePort, 2, this);
  Reset();
}

Pics::~Pics() {
  bus_.Unmap(this);
}

void Pics::Reset() {
  master_.Reset();
  slave_.Reset();
  // Devices are forgotten too: one that still drives its line must set it again to be seen.
  sources_.fill(0);
  const auto init = [this](uint16_t port, uint8_t base, uint8_t cascade, uint8_t mask) {
    Out(port, pic::Icw1::Init | pic::Icw1::NeedIcw4);
    Out(port + 1, base);
    Out(port + 1, cascade);  // master: slave on IR2; slave: its id 2
    Out(port + 1, 0x01);     // 8086 mode
    Out(port + 1, mask);
  };
  init(pic::kMasterPort, pic::VectorOfIrq(0), 1 << pic::kCascadeIrq, 0xB8);
  init(pic::kSlavePort, pic::VectorOfIrq(8), pic::kCascadeIrq, 0xFF);
}

void Pics::UpdateCascade() {
  master_.SetInput(pic::kCascadeIrq, slave_.Interrupting());
}

void Pics::SetIrq(uint8_t irq, uint8_t source, bool level) {
  uint32_t& s = sources_[irq & 15];
  const uint32_t before = s;
  s = level ? (s | (1u << source)) : (s & ~(1u << source));
  if ((before != 0) == (s != 0)) return;
  trace::Emit<trace::Ev::IrqLine>(irq & 15, s ? "raised" : "dropped");
  if (irq < 8) {
    master_.SetInput(irq, s != 0);
  } else {
    slave_.SetInput(irq - 8, s != 0);
    UpdateCascade();
  }
}

bool Pics::Requesting() {
  return master_.Interrupting();
}

uint8_t Pics::Acknowledge() {
  const int best = master_.Best();
  // The request may have gone since it was seen; no in-service bit is set for this vector.
  if (best < 0) return static_cast<uint8_t>(master_.VectorBase() + 7);  // spurious IRQ 7
  const uint8_t vector = master_.Acknowledge(static_cast<uint8_t>(best));
  if (!master_.IsCascade(static_cast<uint8_t>(best))) return vector;
  const int slaveBest = slave_.Best();
  // If the slave's request has gone, its level 7 vector is given, though the master has already
  // acknowledged the cascade.
  const uint8_t slaveVector = slaveBest < 0 ? static_cast<uint8_t>(slave_.VectorBase() + 7)
                                            : slave_.Acknowledge(static_cast<uint8_t>(slaveBest));
  // Normally the slave's output falls here, as the level in service holds back lower ones. A later
  // EOI to the slave can raise it again, which gives the master its new edge.
  UpdateCascade();
  return slaveVector;
}

uint8_t Pics::In(uint16_t port) {
  Pic8259& pic = port >= pic::kSlavePort ? slave_ : master_;
  const uint8_t value = pic.Read(port & 1);
  if (&pic == &slave_) UpdateCascade();
  return value;
}

void Pics::Out(uint16_t port, uint8_t value) {
  if (port >= pic::kSlavePort) {
    slave_.Write(port & 1, value);
    UpdateCascade();
  } else {
    master_.Write(port & 1, value);
  }
}

}  // namespace pc
