// The I/O port bus: byte reads and writes by port number.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace pc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

class PortBus {
 public:
  // Where ranges overlap, the one mapped first answers.
  void Map(uint16_t first, uint16_t count, PortDevice* device);
  void Unmap(PortDevice* device);
  // A port nobody answers reads as a floating bus, 0xFF.
  uint8_t In(uint16_t port) {
    PortDevice* device = Find(port);
    return device ? device->In(port) : 0xFF;
  }
  void Out(uint16_t port, uint8_t value) {
    if (PortDevice* device = Find(port)) device->Out(port, value);
  }

 private:
  struct Range {
    uint16_t first;
    uint16_t count;
    PortDevice* device;
  };
  // Every access goes through the bus, a UART's send of one byte a dozen
  // times, so a port's device is looked up in a table of 256-port pages
  // (only the pages where something is mapped exist), made from the ranges
  // at each change of the map.
  using Page = std::array<PortDevice*, 256>;
  void Rebuild();
  PortDevice* Find(uint16_t port) const {
    const Page* page = pages_[port >> 8].get();
    return page ? (*page)[port & 0xFF] : nullptr;
  }
  std::vector<Range> ranges_;
  std::array<std::unique_ptr<Page>, 256> pages_;
};

}  // namespace pc
