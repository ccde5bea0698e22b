// The extended memory driver (XMS 3.0): blocks of extended memory held in
// the process's memory, reached only through the driver's moves, found
// through int 2Fh AX=4300h/4310h.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

class Machine;

struct XmsAnswer {
  uint8_t error = 0;  // XmsError, 0 for success
  uint16_t value = 0;
};

class Xms {
 public:
  static constexpr uint16_t kHandles = 32;

  // Chains itself onto int 2Fh; kilobytes from DOORPC_XMS.
  Xms(Machine& machine, uint32_t kilobytes);

  FarPtr EntryPoint() const { return entry_; }
  uint16_t LargestFreeKb() const;
  uint16_t FreeKb() const;
  XmsAnswer Allocate(uint16_t kilobytes);  // value: the handle
  uint8_t Free(uint16_t handle);
  // Copies length bytes; handle 0 with a far pointer is conventional memory.
  uint8_t Move(uint32_t length, uint16_t sourceHandle, uint32_t sourceOffset, uint16_t destHandle,
               uint32_t destOffset);
  uint8_t Reallocate(uint16_t handle, uint16_t kilobytes);

 private:
  struct Block {
    std::vector<uint8_t> bytes;
    uint8_t locks = 0;
  };
  void Call(Regs& r);
  void Multiplex(Regs& r);
  uint8_t* Region(uint16_t handle, uint32_t offset, uint32_t length);

  Machine& machine_;
  uint32_t totalKb_;
  std::map<uint16_t, Block> blocks_;
  FarPtr entry_;
  FarPtr chained_;  // int 2Fh as it was before the driver
};

}  // namespace pc
