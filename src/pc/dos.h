// DOS: int 21h services on the host file system, the PSP and the environment.
#pragma once
#include <cstdint>

namespace pc {

class Machine;

class Dos {
 public:
  explicit Dos(Machine& machine);
  ~Dos();
  uint16_t PspSegment() const;
};

}  // namespace pc
