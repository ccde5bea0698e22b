// The I/O port bus: byte reads and writes by port number.
#pragma once
#include <cstdint>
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
  void Map(uint16_t first, uint16_t count, PortDevice* device);
  void Unmap(PortDevice* device);
  // A port nobody answers reads as a floating bus, 0xFF.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

 private:
  struct Range {
    uint16_t first;
    uint16_t count;
    PortDevice* device;
  };
  PortDevice* Find(uint16_t port) const;
  std::vector<Range> ranges_;
};

}  // namespace pc
