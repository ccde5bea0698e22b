/*
 * Keeps the ranges in mapping order and remakes the whole lookup table from them, so unmapping a
 * device uncovers later ranges it had hidden.
 */
#include "pc/portbus.h"

#include <algorithm>

namespace pc {

void PortBus::Map(uint16_t first, uint16_t count, PortDevice* device) {
  ranges_.push_back({first, count, device});
  Rebuild();
}

void PortBus::Unmap(PortDevice* device) {
  std::erase_if(ranges_, [device](const Range& r) { return r.device == device; });
  Rebuild();
}

void PortBus::Rebuild() {
  for (auto& page : pages_) page.reset();
  // Backwards, so that the range mapped first is written last.
  for (auto r = ranges_.rbegin(); r != ranges_.rend(); ++r) {
    // 32 bits wide, since a 16-bit port would wrap after FFFFh: first FFFEh with count 4 fills two
    // ports and stops.
    for (uint32_t port = r->first; port < uint32_t{r->first} + r->count && port <= 0xFFFF; ++port) {
      std::unique_ptr<Page>& page = pages_[port >> 8];
      if (!page) page = std::make_unique<Page>();
      (*page)[port & 0xFF] = r->device;
    }
  }
}

}  // namespace pc
