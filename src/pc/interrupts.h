// The interrupt vector table, native handlers at ROM addresses, the
// interrupt flag and the delivery of hardware interrupts.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

using NativeHandler = std::function<void(Regs&)>;

// The interrupt controller as the CPU sees it: a request line and the
// acknowledge cycle that answers with the vector to run.
class InterruptController {
 public:
  virtual ~InterruptController() = default;
  virtual bool Requesting() = 0;
  virtual uint8_t Acknowledge() = 0;
};

class Interrupts {
 public:
  explicit Interrupts(Memory& memory);

  // A C++ handler gets an address in the ROM area (an IRET byte lives there),
  // so vectors can be saved, replaced and put back as plain far pointers.
  FarPtr RegisterNative(NativeHandler handler);

  FarPtr Vector(uint8_t number) const;
  void SetVector(uint8_t number, FarPtr address);

  // INT n: runs what the vector points at. A vector that points at no
  // handler (unset, or into memory) acts as a bare IRET.
  void Raise(uint8_t number, Regs& regs);
  // A far call into a handler address, as a chaining handler does.
  void Call(FarPtr address, Regs& regs);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }

  void SetController(InterruptController* controller) { controller_ = controller; }
  // Runs pending hardware interrupts while the flag allows: each handler runs
  // with interrupts disabled and the flag comes back as IRET would restore it.
  // True when anything was delivered.
  bool Deliver() { return enabled_ && controller_ && controller_->Requesting() && DeliverAll(); }

 private:
  bool DeliverAll();
  Memory& memory_;
  // The vector table at 0000:0000, read in place: every delivery looks its
  // handler up there, and the table lies wholly inside memory.
  const uint8_t* table_;
  // Each handler in its own place, so that the table grows without moving a
  // running one; a hardware interrupt's dispatch is one index into it.
  std::vector<std::unique_ptr<NativeHandler>> natives_;
  bool enabled_ = true;
  InterruptController* controller_ = nullptr;
};

}  // namespace pc
