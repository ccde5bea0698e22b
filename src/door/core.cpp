/*
 * Holds the run's one DoorCore and maps the colour numbers 1 to 6 onto its array, which starts at
 * 0.
 */
#include "door/core.h"

#include <cassert>

#include "door/watchdog.h"

namespace door {

namespace {
DoorCore core;
}

DoorCore& Core() {
  return core;
}

void StartDoorCore() {
  // Everything goes back to its defaults, stored prompt colours included, before the watchdog
  // starts.
  core = DoorCore();
  StartWatchdog();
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
