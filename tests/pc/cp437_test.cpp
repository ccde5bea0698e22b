/*
 * Checks the mapping between code page 437 bytes and Unicode glyphs in both directions, and the
 * UTF-8 encoder and decoder beside it. Known anchors pin the table first; then the bytes from 1 up
 * go to Unicode and back. The decoder test goes through Decode, which feeds a fresh decoder one
 * byte at a time and gathers its reports into a list that can be compared whole.
 */
#include "pc/host/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, GlyphAnchors) {
  const std::pair<uint8_t, char32_t> anchors[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'}, {0x1A, U'\u2192'},
      {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9B, U'\u00A2'}, {0xB0, U'\u2591'},
      {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, glyph] : anchors) {
    EXPECT_EQ(pc::Cp437Glyph(byte), glyph) << "byte " << int{byte};
  }
}

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
  // Starts at 1: byte 0 shows the same blank as 0x20, so its glyph leads back to 0x20.
  for (int b = 1; b < 256; ++b) {
    const auto back = pc::Cp437FromUnicode(pc::Cp437Glyph(static_cast<uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
  EXPECT_EQ(pc::Cp437FromUnicode(U' '), 0x20);  // not the NUL that also shows blank
  // Two code points share this byte: 0xE1 shows U+00DF, and the Greek beta is folded onto it.
  EXPECT_EQ(pc::Cp437FromUnicode(U'\u03B2'), 0xE1);
  EXPECT_FALSE(pc::Cp437FromUnicode(U'\u65E5').has_value());
  EXPECT_FALSE(pc::Cp437FromUnicode(U'\u20AC').has_value());
}

TEST(Cp437, Utf8EncodingOfEachLength) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u2500', "\xE2\x94\x80"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const auto& [codePoint, bytes] : cases) {
    std::string out;
    pc::AppendUtf8(out, codePoint);
    EXPECT_EQ(out, bytes);
  }
}

// Feeds bytes and returns the code points decoded, -1 for each malformed report.
std::vector<int64_t> Decode(const std::string& bytes) {
  pc::Utf8Decoder decoder;
  // Signed 64 bits hold any char32_t and leave -1 free as the marker.
  std::vector<int64_t> out;
  for (char ch : bytes) {
    char32_t codePoint = 0;
    switch (decoder.Take(static_cast<uint8_t>(ch), &codePoint)) {
      case pc::Utf8Decoder::Result::Complete:
        out.push_back(codePoint);
        break;
      case pc::Utf8Decoder::Result::Malformed:
        out.push_back(-1);
        break;
      case pc::Utf8Decoder::Result::Incomplete:
        break;
    }
  }
  return out;
}

TEST(Cp437, Utf8DecodingRejectsMalformedInput) {
  using V = std::vector<int64_t>;
  EXPECT_EQ(Decode("a\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80"), (V{'a', 0xE9, 0x2500, 0x1F600}));
  // The literal is split because \x80a would be read as one longer hex escape.
  EXPECT_EQ(Decode("\x80"
                   "a"),
            (V{-1, 'a'}));  // stray continuation
  EXPECT_EQ(Decode("\xC0\x80"
                   "a"),
            (V{-1, 'a'}));                     // overlong NUL
  EXPECT_EQ(Decode("\xED\xA0\x80"), (V{-1}));  // surrogate
  EXPECT_EQ(Decode("\xE2\x94"
                   "a"),
            (V{-1}));  // broken off by ASCII
  // 0xF8 cannot start a sequence, so it and the four bytes after it are reported one by one.
  EXPECT_EQ(Decode("\xF8\x88\x80\x80\x80"), (V{-1, -1, -1, -1, -1}));
  EXPECT_EQ(Decode("\xF4\x90\x80\x80"), (V{-1}));  // above U+10FFFF
}

}  // namespace
