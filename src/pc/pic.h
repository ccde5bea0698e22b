// The AT's two 8259A interrupt controllers: the master at 20h/21h, the slave
// at A0h/A1h cascaded on the master's IRQ 2. Edge-triggered as the BIOS
// programs them; the pair is the CPU's InterruptController.
#pragma once
#include <array>
#include <cstdint>

#include "pc/abi/pic.h"
#include "pc/interrupts.h"
#include "pc/portbus.h"

namespace pc {

// One 8259A. Port offset 0 is the command port, 1 the data port.
class Pic8259 {
 public:
  // Power-on: waits for initialisation, everything clear.
  void Reset();
  uint8_t Read(uint8_t offset);
  void Write(uint8_t offset, uint8_t value);

  // The level of an IR input: a rising edge requests (edge mode), a falling
  // edge withdraws a request that was not yet acknowledged.
  void SetInput(uint8_t irq, bool level);
  // The INT output: a request that the mask and the in-service levels allow.
  // Most delivery points find no request at all: that costs a test.
  bool Interrupting() const { return (irr_ & ~imr_) != 0 && Best() >= 0; }
  // The acknowledge cycle for the request Best() names; the vector number.
  int Best() const;
  uint8_t Acknowledge(uint8_t irq);
  // Whether IR irq has a slave behind it (ICW3 of a master).
  bool IsCascade(uint8_t irq) const { return !single_ && !slave_ && (icw3_ & (1 << irq)); }
  void SetSlave(bool slave) { slave_ = slave; }

  uint8_t Irr() const { return irr_; }
  uint8_t Isr() const { return isr_; }
  uint8_t VectorBase() const { return vectorBase_; }

 private:
  void Eoi(int level);
  // The level a non-specific EOI ends, -1 for none.
  int EoiLevel() const;
  // Priority ranks: 0 is the highest, the level after the lowest one.
  int LevelOfRank(int rank) const { return (lowest_ + 1 + rank) & 7; }
  // The rank of the highest of a nonzero set of levels.
  int TopRank(uint8_t levels) const;

  uint8_t irr_ = 0, isr_ = 0, imr_ = 0, inputs_ = 0;
  uint8_t vectorBase_ = 0, icw3_ = 0;
  uint8_t lowest_ = 7;  // the level with the lowest priority (rotation moves it)
  int initStep_ = 0;    // 0: operating; 2..4: the ICW expected next
  bool needIcw4_ = false, single_ = false, levelMode_ = false, autoEoi_ = false;
  bool rotateOnAutoEoi_ = false, specialMask_ = false, readIsr_ = false, poll_ = false;
  bool slave_ = false;
};

class Pics : public InterruptController, public PortDevice {
 public:
  explicit Pics(PortBus& bus);
  ~Pics() override;
  // As the BIOS leaves them: vectors 08h and 70h, cascade on IRQ 2, and the
  // masks an AT BIOS sets (timer, keyboard, cascade and floppy open).
  void Reset();

  // The level one device drives on IRQ 0..15; devices sharing a line are
  // ORed, as an open-collector line would be.
  void SetIrq(uint8_t irq, uint8_t source, bool level);

  bool Requesting() override;
  uint8_t Acknowledge() override;
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  Pic8259& Master() { return master_; }
  Pic8259& Slave() { return slave_; }

 private:
  void UpdateCascade();

  PortBus& bus_;
  Pic8259 master_, slave_;
  std::array<uint32_t, 16> sources_{};
};

// A device's interrupt output wired to one IRQ line of the pair, as its
// source number there; unwired, the level goes nowhere. A plain pointer, not
// a callable: the output changes twice for every byte a UART sends.
struct IrqWire {
  Pics* pics = nullptr;
  uint8_t irq = 0;
  uint8_t source = 0;
  void Set(bool level) const {
    if (pics) pics->SetIrq(irq, source, level);
  }
};

}  // namespace pc
