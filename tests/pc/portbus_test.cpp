#include "pc/portbus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Answers each read with its own tag and records what is written to it.
class TaggedDevice : public pc::PortDevice {
 public:
  explicit TaggedDevice(uint8_t tag) : tag_(tag) {}
  uint8_t In(uint16_t) override { return tag_; }
  void Out(uint16_t port, uint8_t value) override { writes.emplace_back(port, value); }
  std::vector<std::pair<uint16_t, uint8_t>> writes;

 private:
  uint8_t tag_;
};

TEST(PortBusTest, EachPortOfARangeAndNoneBeyondIt) {
  pc::PortBus bus;
  TaggedDevice low(1), across(2), high(3);
  bus.Map(0x20, 2, &low);
  bus.Map(0x3FC, 8, &across);  // crosses from one 256-port page into the next
  bus.Map(0xFFFE, 2, &high);   // the last ports of the space
  struct Case {
    uint16_t port;
    uint8_t value;
  };
  const Case cases[] = {
      {0x1F, 0xFF},   {0x20, 1},      {0x21, 1},   {0x22, 0xFF}, {0x3FB, 0xFF},
      {0x3FC, 2},     {0x3FF, 2},     {0x400, 2},  {0x403, 2},   {0x404, 0xFF},
      {0x0000, 0xFF}, {0xFFFD, 0xFF}, {0xFFFE, 3}, {0xFFFF, 3},  {0x4220, 0xFF},
  };
  for (const Case& c : cases) EXPECT_EQ(bus.In(c.port), c.value) << std::hex << c.port;

  bus.Out(0x403, 0x55);
  bus.Out(0x404, 0x66);  // nobody there: the write goes nowhere
  EXPECT_EQ(across.writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x403, 0x55}}));
  EXPECT_TRUE(low.writes.empty());
  EXPECT_TRUE(high.writes.empty());
}

TEST(PortBusTest, TheFirstMappedAnswersUntilItIsUnmapped) {
  pc::PortBus bus;
  TaggedDevice spy(1), uart(2);
  bus.Map(0x3F8, 8, &spy);
  bus.Map(0x3F8, 8, &uart);
  bus.Map(0x2F8, 8, &spy);
  EXPECT_EQ(bus.In(0x3FA), 1);
  bus.Out(0x3FA, 0x07);
  EXPECT_EQ(spy.writes.size(), 1u);
  EXPECT_TRUE(uart.writes.empty());

  bus.Unmap(&spy);  // every range of the device goes
  EXPECT_EQ(bus.In(0x3FA), 2);
  EXPECT_EQ(bus.In(0x2F8), 0xFF);
  bus.Unmap(&uart);
  EXPECT_EQ(bus.In(0x3FA), 0xFF);
}

}  // namespace
