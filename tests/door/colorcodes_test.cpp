/*
 * Checks how colour codes in text become ANSI sequences, and how a sequence is built from a DOS
 * attribute. The expected results come from worked literals and from a second statement of the
 * rules in Digit and ExpectedRow, so the door's table is not compared with itself. The fixture
 * starts the door state, turns ANSI on and gives the prompt colours readable marks such as <p1>;
 * its tests then send text through Pipe or At and compare the whole result.
 */
#include "door/colorcodes.h"

#include <gtest/gtest.h>

#include <string>

#include "door/ansicolor.h"
#include "door/core.h"
#include "door/options.h"

namespace {

using rtl::PString;

const std::string kEsc = "\x1b";

// The ANSI digit of DOS colour n, written out from the colour names: DOS
// black, blue, green, cyan, red, magenta, brown, grey are ANSI 0, 4, 2, 6, 1,
// 5, 3, 7.
char Digit(int n) {
  // DOS keeps blue in bit 0 and red in bit 2, ANSI the other way round, so 1 and 4 change places,
  // as do 3 and 6. The index must be 0 to 7: callers take off the intensity first, so 12 % 8 is 4
  // and gives ANSI 1.
  static const int ansi[] = {0, 4, 2, 6, 1, 5, 3, 7};
  return static_cast<char>('0' + ansi[n]);
}

class ColorCodesTest : public ::testing::Test {
 protected:
  // The option and the colours are set last, so nothing the start-up routines do can overwrite
  // them.
  void SetUp() override {
    door::StartDoorRun();
    door::StartDoorCore();
    door::Options().Ansi = true;
    for (uint8_t i = 1; i <= door::kPromptColorCount; ++i) {
      door::SetPromptColor(i, PString("<p") + static_cast<char>('0' + i) + ">");
    }
  }
  static std::string Pipe(const std::string& text) {
    PString s(text);
    door::TranslatePipeCodes(s);
    return s.Str();
  }
  static std::string At(const std::string& text) {
    PString s(text);
    door::TranslateColorCodes(s);
    return s.Str();
  }
};

// The "@X" table by its rules: H is the background (or 8 blink, 9 special),
// L the foreground with its intensity.
std::optional<std::string> ExpectedRow(int h, int l) {
  const std::string e = kEsc;
  if (h == 0) {
    return e + "[0m" + e + (l < 8 ? "[0;3" : "[1;3") + Digit(l % 8) + "m";
  }
  if (h <= 7) {
    // Bright white on a background leaves out the foreground digit: 1F is ESC[0;1;44m, while 1E is
    // ESC[1;33;44m.
    if (l == 15) return e + "[0;1;4" + Digit(h) + "m";
    return e + (l < 8 ? "[0;3" : "[1;3") + Digit(l % 8) + ";4" + Digit(h) + "m";
  }
  if (h == 8) {
    // 8 alone keeps its intensity beside the blink; 9 to 15 lose it through % 8, so 89 equals 81.
    if (l == 8) return e + "[1;30m" + e + "[5m";
    return e + "[0;3" + Digit(l % 8) + "m" + e + "[5m";
  }
  if (l == 0) return e + "[00m";
  if (l <= 4) return "<p" + std::to_string(l) + ">";
  // 95 to 9F have no row. In text such a code still disappears, as the "@X95" case below shows.
  return std::nullopt;
}

TEST_F(ColorCodesTest, EveryRowOfTheAtXTableByItsRules) {
  const char* hex = "0123456789ABCDEF";
  int rows = 0;
  for (int h = 0; h <= 9; ++h) {
    for (int l = 0; l < 16; ++l) {
      SCOPED_TRACE(std::string("@X") + hex[h] + hex[l]);
      const auto expected = ExpectedRow(h, l);
      const auto got = door::ColorCodeSequence(hex[h], hex[l]);
      // An assertion, because *expected may be read only once both sides are known to hold a
      // value.
      ASSERT_EQ(got.has_value(), expected.has_value());
      if (!got) continue;
      ++rows;
      EXPECT_EQ(got->Str(), *expected);
      EXPECT_EQ(At(std::string("@X") + hex[h] + hex[l]), *expected);
    }
  }
  // Backgrounds 0 to 8 have 16 rows each, 144 in all, and 90 to 94 add five.
  EXPECT_EQ(rows, 149);
}

TEST_F(ColorCodesTest, WorkedRowsAndIrregularRows) {
  const std::string e = kEsc;
  const struct {
    const char* code;
    std::string sequence;
  } cases[] = {
      {"00", e + "[0m" + e + "[0;30m"},
      {"0F", e + "[0m" + e + "[1;37m"},
      {"17", e + "[0;37;44m"},
      {"1E", e + "[1;33;44m"},
      {"3F", e + "[0;1;46m"},
      {"4F", e + "[0;1;41m"},
      {"88", e + "[1;30m" + e + "[5m"},
      {"89", e + "[0;34m" + e + "[5m"},
      {"1F", e + "[0;1;44m"},
      {"0A", e + "[0m" + e + "[1;32m"},
      {"90", e + "[00m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(door::ColorCodeSequence(c.code[0], c.code[1])->Str(), c.sequence);
  }
  EXPECT_EQ(*door::ColorCodeSequence('8', '9'), *door::ColorCodeSequence('8', '1'));
}

TEST_F(ColorCodesTest, AtXCodesInText) {
  const std::string e = kEsc;
  const struct {
    const char* text;
    std::string result;
  } cases[] = {
      {"@X07", e + "[0m" + e + "[0;37m"},
      {"@x07", e + "[0m" + e + "[0;37m"},
      {"@X0a", ""},  // a row matches only upper-case hex letters
      {"@X9A", ""},
      {"@X95", ""},
      {"@XA0", "@XA0"},
      {"@X ", "@X "},
      {"@X", "@X"},
      {"a@X0", "a@X0"},
      {"name@host", "name@host"},
      {"@@X01x", "@" + e + "[0m" + e + "[0;34mx"},
      {"(@X07 @X @X02C", "(" + e + "[0m" + e + "[0;37m @X " + e + "[0m" + e + "[0;32mC"},
      {"@X91|", "<p1>|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(At(c.text), c.result);
  }
}

TEST_F(ColorCodesTest, PipeCodesByTheirRanges) {
  const std::string e = kEsc;
  for (int n = 0; n <= 59; ++n) {
    // Stays empty for the gaps 16-19, 36-39, 48-50 and 55-59, whose codes vanish without a
    // sequence.
    std::string expected;
    if (n <= 7) expected = e + "[0;3" + Digit(n) + "m";
    if (n >= 8 && n <= 15) expected = e + "[0;1;3" + Digit(n - 8) + "m";
    if (n >= 20 && n <= 27) expected = e + "[5;3" + Digit(n - 20) + "m";
    if (n >= 28 && n <= 35) expected = e + "[5;1;3" + Digit(n - 28) + "m";
    if (n >= 40 && n <= 47) expected = e + "[4" + Digit(n - 40) + "m";
    if (n >= 51 && n <= 54) expected = "<p" + std::to_string(n - 50) + ">";
    char code[8];
    std::snprintf(code, sizeof code, "|%02d", n);
    SCOPED_TRACE(code);
    EXPECT_EQ(Pipe(code), expected);
  }
}

TEST_F(ColorCodesTest, PipeCodesInText) {
  const std::string e = kEsc;
  const struct {
    const char* text;
    std::string result;
  } cases[] = {
      {"|07Hi", e + "[0;37mHi"},
      {"|7", "|7"},
      {"|60", "|60"},
      {"|A1", "|A1"},
      {"end|", "end|"},
      {"||07", "|" + e + "[0;37m"},
      {"|16|39|50x", "x"},
      {"|20", e + "[5;30m"},
      {"|35", e + "[5;1;37m"},
      {"|44", e + "[41m"},
      {"a|0", "a|0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Pipe(c.text), c.result);
  }
}

TEST_F(ColorCodesTest, WithAnsiOffCodesVanishAndMalformedOnesStay) {
  door::Options().Ansi = false;
  EXPECT_EQ(Pipe("|07Hi|7"), "Hi|7");
  EXPECT_EQ(At("@X1F Hello"), " Hello");
  EXPECT_EQ(At("@X91@XA0"), "@XA0");
}

TEST_F(ColorCodesTest, ResultIsCutAt255) {
  // 60 codes of 4 characters grow to 60 sequences of 11 characters.
  std::string text;
  for (int i = 0; i < 60; ++i) text += "@X07";
  const std::string got = At(text);
  // The 240 characters of input fit a PString; of the 660 that result, 23 whole sequences (253
  // characters) and two characters of the next are kept.
  EXPECT_EQ(got.size(), 255u);
  EXPECT_EQ(got.substr(0, 11), kEsc + "[0m" + kEsc + "[0;37m");
}

TEST_F(ColorCodesTest, SequencesAppendedAreNotScannedAgain) {
  // A prompt colour that itself looks like a code stays as it is.
  door::SetPromptColor(1, "@X07|07");
  // @X91 and |51 both select prompt colour 1, and its text holds a code of each kind, so a second
  // scan by either translator would change the result.
  EXPECT_EQ(At("@X91"), "@X07|07");
  EXPECT_EQ(Pipe("|51"), "@X07|07");
}

TEST(AnsiColorTest, ForegroundAndBackgroundSequences) {
  const std::string e = kEsc;
  const struct {
    uint8_t attribute;
    std::string sequence;
  } foregrounds[] = {
      {0, e + "[0;30"},    {7, e + "[0;37"},   {9, e + "[0;1;34"},   {14, e + "[0;1;33"},
      {15, e + "[0;1;37"}, {129, e + "[5;34"}, {136, e + "[5;1;30"}, {143, e + "[5;1;37"},
  };
  for (const auto& c : foregrounds) {
    SCOPED_TRACE(int(c.attribute));
    // The sequence has no closing "m", which leaves room for a background. Attribute 129 is 128
    // for blink plus colour 1, hence ESC[5;34.
    EXPECT_EQ(door::AnsiForeground(c.attribute).Str(), c.sequence);
  }
  for (int color = 0; color < 8; ++color) {
    // With true the background continues an open sequence, as in ESC[0;37 followed by ;44; with
    // false it starts one of its own.
    EXPECT_EQ(door::AnsiBackground(color, true).Str(), std::string(";4") + Digit(color));
    EXPECT_EQ(door::AnsiBackground(color, false).Str(), e + "[4" + Digit(color));
  }
}

}  // namespace
