#include "door/core.h"

#include <cassert>

namespace door {

namespace {
DoorCore core;
}

DoorCore& Core() {
  return core;
}

void StartDoorCore() {
  core = DoorCore();
  // The watchdog's two-minute-warning flag is cleared here once it exists.
}

const rtl::PString& PromptColor(uint8_t index) {
  assert(index >= 1 && index <= kPromptColorCount);
  return core.PromptColors[index - 1];
}

void SetPromptColor(uint8_t index, const rtl::PString& sequence) {
  assert(index >= 1 && index <= kPromptColorCount);
  rtl::PString& color = core.PromptColors[index - 1];
  color = sequence;
  color.Truncate(kPromptColorMax);
}

}  // namespace door
