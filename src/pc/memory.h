// Real-mode address space: 1 MiB plus the high memory area, addressed by segment:offset.
#pragma once
#include <cstdint>

namespace pc {

struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;
  uint32_t Linear() const { return (static_cast<uint32_t>(segment) << 4) + offset; }
  bool IsNull() const { return offset == 0 && segment == 0; }
  friend bool operator==(FarPtr, FarPtr) = default;
};

// A20 is on, so FFFF:0010 .. FFFF:FFFF reach the high memory area.
constexpr uint32_t kMemorySize = 0x10FFF0;

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kColorTextSegment = 0xB800;
constexpr uint16_t kMonoTextSegment = 0xB000;
constexpr uint16_t kRomSegment = 0xF000;

// Zero at power-on. The host gives the pages as the machine first touches
// them, so a machine costs no time at start for memory it never uses.
class Memory {
 public:
  Memory();
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  uint8_t* At(uint32_t linear) { return &bytes_[linear % kMemorySize]; }
  uint8_t* At(uint16_t seg, uint16_t off) { return At(FarPtr{off, seg}.Linear()); }

  uint8_t Read8(uint32_t a) const { return bytes_[a % kMemorySize]; }
  uint16_t Read16(uint32_t a) const { return Read8(a) | (Read8(a + 1) << 8); }
  uint32_t Read32(uint32_t a) const {
    return Read16(a) | (static_cast<uint32_t>(Read16(a + 2)) << 16);
  }
  void Write8(uint32_t a, uint8_t v) { bytes_[a % kMemorySize] = v; }
  void Write16(uint32_t a, uint16_t v) {
    Write8(a, static_cast<uint8_t>(v));
    Write8(a + 1, v >> 8);
  }
  void Write32(uint32_t a, uint32_t v) {
    Write16(a, static_cast<uint16_t>(v));
    Write16(a + 2, v >> 16);
  }

 private:
  uint8_t* bytes_;
};

}  // namespace pc
