#include "pc/host/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/uart.h"

namespace {

using Received = std::vector<std::pair<uint8_t, uint8_t>>;

// The bytes and line errors the UART gets from what the network delivered,
// in one piece or one byte at a time.
Received ToUart(const std::string& wire, bool bytewise) {
  Received got;
  pc::TelnetFraming framing([](const uint8_t*, size_t) {},
                            [&](uint8_t byte, uint8_t errors) { got.emplace_back(byte, errors); });
  const auto* bytes = reinterpret_cast<const uint8_t*>(wire.data());
  if (bytewise) {
    for (size_t i = 0; i < wire.size(); ++i) framing.Receive(bytes + i, 1);
  } else {
    framing.Receive(bytes, wire.size());
  }
  return got;
}

TEST(TelnetFramingTest, ReceivedBytesDoNotDependOnHowTheNetworkCutThem) {
  const struct {
    std::string wire;
    Received expected;
  } cases[] = {
      {std::string("ab\r\0c\r\nd", 8),
       {{'a', 0}, {'b', 0}, {'\r', 0}, {'c', 0}, {'\r', 0}, {'d', 0}}},
      {std::string("x\xFF\xFFy", 4), {{'x', 0}, {0xFF, 0}, {'y', 0}}},
      {"\xFF\xF3z", {{0, pc::Lsr::Break}, {'z', 0}}},
      {"\xFF\xFA\x18\x01\xFF\xF0q", {{'q', 0}}},
      // Compression never agreed: what follows its subnegotiation is still typed.
      {"a\xFF\xFAV\xFF\xF0"
       "bc",
       {{'a', 0}, {'b', 0}, {'c', 0}}},
      {"\xFF\xFAV\xFF/\xFF\xFF"
       "d",
       {{0xFF, 0}, {'d', 0}}},
      // A subnegotiation is dropped whole however long it is, an escaped IAC
      // past the parser's buffer included.
      {"\xFF\xFA\x18" + std::string(16000, 'x') + "\xFF\xF0ok", {{'o', 0}, {'k', 0}}},
      {"\xFF\xFA\x18" + std::string(20000, 'x') + "\xFF\xFF" + std::string(100, 'y') +
           "\xFF\xF0ok\xFF\xFF",
       {{'o', 0}, {'k', 0}, {0xFF, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUart(c.wire, false), c.expected);
    EXPECT_EQ(ToUart(c.wire, true), c.expected);
  }
}

}  // namespace
