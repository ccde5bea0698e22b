#include "pc/host/line_utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The far end of a line: what the caller sent, what reached the caller.
struct FarEnd : pc::SerialLine {
  std::string incoming, sent;
  uint8_t errors = 0;
  bool Take(uint8_t& byte, uint8_t& err) override {
    if (incoming.empty()) return false;
    byte = static_cast<uint8_t>(incoming[0]);
    err = errors;
    incoming.erase(0, 1);
    return true;
  }
  bool Pending() const override { return !incoming.empty(); }
  void Transmit(uint8_t byte) override { sent += static_cast<char>(byte); }
  void SetModemControl(bool, bool) override {}
  uint8_t ModemLines() const override { return 0; }
};

struct Utf8LineTest : ::testing::Test {
  FarEnd* far = nullptr;
  std::unique_ptr<pc::Utf8Line> line;
  void SetUp() override {
    auto inner = std::make_unique<FarEnd>();
    far = inner.get();
    line = std::make_unique<pc::Utf8Line>(std::move(inner));
  }
  std::string Received() {
    std::string got;
    uint8_t byte, errors;
    while (line->Take(byte, errors)) got += static_cast<char>(byte);
    return got;
  }
};

TEST_F(Utf8LineTest, TheDoorsCodePageGoesOutAsUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hi\x1b[2J\r\n\x7f", "Hi\x1b[2J\r\n\x7f"},  // ASCII and control bytes as they are
      {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},      // the frame's corners and rule
      {"caf\x82", "caf\u00e9"},
      {"\xDB\xB0\xFF", "\u2588\u2591\u00a0"},
  };
  for (const auto& [door, caller] : cases) {
    far->sent.clear();
    for (char c : door) line->Transmit(static_cast<uint8_t>(c));
    EXPECT_EQ(far->sent, caller);
  }
}

TEST_F(Utf8LineTest, WhatTheCallerTypesComesInAsTheCodePage) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\u00e9\r", "caf\x82\r"},
      {"\x1b[3~", "\x1b[3~"},
      {"\u00c7\u03b2\u2591", "\x80\xE1\xB0"},
      {"\u20ac\u65e5\U0001F600", "???"},  // no form in the code page
      {"\u263a\u2302", "??"},             // glyphs of control bytes stay text
      {"\xC3"
       "a",
       "?a"},  // a broken sequence keeps the byte that broke it
      {"\xC3\x1b[A", "?\x1b[A"},
      {"\x80\xFF", "??"},
      {"\xE2\x94", ""},  // waits for the rest
  };
  for (const auto& [caller, door] : cases) {
    SetUp();
    far->incoming = caller;
    EXPECT_EQ(Received(), door) << caller;
  }
}

TEST_F(Utf8LineTest, ASequenceSplitAcrossReadsIsOneCharacter) {
  far->incoming = "\xC3";
  EXPECT_FALSE(line->Pending());
  far->incoming = "\xA9x";
  EXPECT_TRUE(line->Pending());
  EXPECT_EQ(Received(), "\x82x");
}

TEST_F(Utf8LineTest, LineErrorsStayWithTheCharacter) {
  far->incoming = std::string("\0", 1);
  far->errors = pc::uart::Lsr::Break;
  uint8_t byte = 1, errors = 0;
  ASSERT_TRUE(line->Take(byte, errors));
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(errors, pc::uart::Lsr::Break);
}

}  // namespace
