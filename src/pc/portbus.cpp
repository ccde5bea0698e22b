/*
 * Routes each port access to the device that claimed the port, searching the ranges in the order
 * they were mapped, so the earliest wins an overlap. Writes to unclaimed ports are dropped.
 */
#include "pc/portbus.h"

#include <algorithm>

namespace pc {

void PortBus::Map(uint16_t first, uint16_t count, PortDevice* device) {
  ranges_.push_back({first, count, device});
}

// One call removes all of the device's ranges.
void PortBus::Unmap(PortDevice* device) {
  std::erase_if(ranges_, [device](const Range& r) { return r.device == device; });
}

PortDevice* PortBus::Find(uint16_t port) const {
  for (const Range& r : ranges_) {
    if (port >= r.first && port - r.first < r.count) return r.device;
  }
  return nullptr;
}

uint8_t PortBus::In(uint16_t port) {
  PortDevice* device = Find(port);
  return device ? device->In(port) : 0xFF;
}

void PortBus::Out(uint16_t port, uint8_t value) {
  if (PortDevice* device = Find(port)) device->Out(port, value);
}

}  // namespace pc
