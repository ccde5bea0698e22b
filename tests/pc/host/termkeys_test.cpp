/*
 * Checks how the bytes a terminal sends become PC keystrokes. Bytes go into a TerminalKeyDecoder
 * through Feed with a time in microseconds, and finished keys are appended to a vector; Expire
 * tells the decoder how late it is, so that a lone ESC can be settled as a key. The tables are
 * decoded both in one burst and byte by byte, and the two must agree. The clock is only a number
 * passed in, so no test has to wait.
 */
#include "pc/host/termkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.h"

namespace {

using pc::KeyStroke;
using pc::TerminalKeyDecoder;
constexpr uint8_t S = pc::ShiftBit::LeftShift;
constexpr uint8_t C = pc::ShiftBit::Ctrl;
constexpr uint8_t A = pc::ShiftBit::Alt;
// Ten delays, so that an ESC fed at time 0 is well past its deadline.
constexpr int64_t kLater = 10 * TerminalKeyDecoder::kEscDelayUs;

// Feeds all bytes at once, then lets the ESC delay pass.
std::vector<KeyStroke> Decode(const std::string& bytes) {
  TerminalKeyDecoder decoder;
  std::vector<KeyStroke> out;
  for (char b : bytes) decoder.Feed(static_cast<uint8_t>(b), 0, out);
  // Without this last step an input that ends in the middle, such as a lone ESC, would still be
  // held back and its key missing.
  decoder.Expire(kLater, out);
  return out;
}

// The same bytes arriving one at a time, each within the delay of the last.
std::vector<KeyStroke> DecodeTrickled(const std::string& bytes) {
  TerminalKeyDecoder decoder;
  std::vector<KeyStroke> out;
  int64_t now = 0;
  for (char b : bytes) {
    decoder.Feed(static_cast<uint8_t>(b), now, out);
    // Half a delay per byte keeps each gap short enough, yet a long sequence outlasts the delay as
    // a whole: the last byte of ESC [1;2A comes two and a half delays after the ESC. It decodes
    // correctly only if the wait is not counted from the ESC alone.
    now += TerminalKeyDecoder::kEscDelayUs / 2;
    decoder.Expire(now, out);
  }
  decoder.Expire(now + kLater, out);
  return out;
}

struct Case {
  const char* bytes;
  // A keystroke is the character byte, the scan code and the shift bits: 'A' is 0x41, 0x1E and
  // Shift. Cursor and function keys have character 0, and characters the keyboard lacks have scan
  // code 0.
  std::vector<KeyStroke> keys;
};

// The number after the semicolon is the modifier: 2 is Shift, 3 Alt, 5 Ctrl. Ctrl can change the
// scan code too, so Left is 0x4B but Ctrl-Left 0x73. ESC [ with nothing after it ends as Alt-[,
// and a control byte inside a sequence discards the sequence but is itself kept. Some literals are
// split because a hex escape would swallow a following digit.
const Case kCases[] = {
    {"a", {{'a', 0x1E, 0}}},
    {"A", {{'A', 0x1E, S}}},
    {"\r", {{0x0D, 0x1C, 0}}},
    {"\t", {{0x09, 0x0F, 0}}},
    {"\x7f", {{0x08, 0x0E, 0}}},
    {"\x08", {{0x08, 0x0E, 0}}},
    {"\x03", {{0x03, 0x2E, C}}},
    {"\x1a", {{0x1A, 0x2C, C}}},
    {"\x1b", {{0x1B, 0x01, 0}}},
    // Cursor and editing keys, and Shift and Ctrl with them.
    {"\x1b[A", {{0, 0x48, 0}}},
    {"\x1bOA", {{0, 0x48, 0}}},
    {"\x1b[B\x1b[C\x1b[D", {{0, 0x50, 0}, {0, 0x4D, 0}, {0, 0x4B, 0}}},
    {"\x1b[1;2A", {{0, 0x48, S}}},
    {"\x1b[a", {{0, 0x48, S}}},
    {"\x1b[1;5D", {{0, 0x73, C}}},
    {"\x1b[H\x1b[F\x1bOH\x1bOF", {{0, 0x47, 0}, {0, 0x4F, 0}, {0, 0x47, 0}, {0, 0x4F, 0}}},
    {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {{0, 0x47, 0}, {0, 0x4F, 0}, {0, 0x47, 0}, {0, 0x4F, 0}}},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {{0, 0x52, 0}, {0, 0x53, 0}, {0, 0x49, 0}, {0, 0x51, 0}}},
    {"\x1b[3;2~\x1b[2$\x1b[6;2~", {{0, 0x53, S}, {0, 0x52, S}, {0, 0x51, S}}},
    {"\x1b[1;2H", {{0, 0x47, S}}},
    {"\x1b[Z", {{0, 0x0F, S}}},
    // Function keys in each family's form.
    {"\x1bOP\x1bOS", {{0, 0x3B, 0}, {0, 0x3E, 0}}},
    {"\x1b[11~\x1b[15~\x1b[21~", {{0, 0x3B, 0}, {0, 0x3F, 0}, {0, 0x44, 0}}},
    {"\x1b[23~\x1b[24~", {{0, 0x85, 0}, {0, 0x86, 0}}},
    {"\x1b[[A\x1b[[E", {{0, 0x3B, 0}, {0, 0x3F, 0}}},
    {"\x1b[1;2P\x1bO2Q", {{0, 0x54, S}, {0, 0x55, S}}},
    {"\x1b[24;5~", {{0, 0x8A, C}}},
    {"\x1b[15;3~", {{0, 0x6C, A}}},
    // ESC as the Alt prefix.
    {"\x1bh", {{0, 0x23, A}}},
    {"\x1bH", {{0, 0x23, A | S}}},
    {"\x1b"
     "1\x1b"
     "0",
     {{0, 0x78, A}, {0, 0x81, A}}},
    {"\x1b\x7f", {{0, 0x0E, A}}},
    {"\x1b\x1b[A", {{0x1B, 0x01, 0}, {0, 0x48, 0}}},
    {"\x1b[", {{0, 0x1A, A}}},
    // Characters the keyboard lacks come as their code page 437 byte.
    {"\xc3\xa9\xe2\x94\x80", {{0x82, 0, 0}, {0xC4, 0, 0}}},
    {"\xe6\x97\xa5x", {{'x', 0x2D, 0}}},
    {"\xe2\x94q", {{'q', 0x10, 0}}},
    // Keys other terminals spell with their own codes.
    {"\x1b[27;5;97~\x1b[97;5u", {{0x01, 0x1E, C}, {0x01, 0x1E, C}}},
    // Sequences that are no keys are dropped whole.
    {"\x1b[200~hi\x1b[201~", {{'h', 0x23, 0}, {'i', 0x17, 0}}},
    {"\x1b[?1;2c\x1b[I", {}},
    {"\x1b[99~x", {{'x', 0x2D, 0}}},
    {"\x1b[1\x03", {{0x03, 0x2E, C}}},
    {"\x1b[1 qx", {{'x', 0x2D, 0}}},
};

TEST(TerminalKeys, SequencesBecomeTheirPcKeys) {
  for (const Case& c : kCases) {
    // Wrapped in a std::string so that a failure prints the bytes and not a pointer as well.
    EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(DecodeTrickled(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
  }
}

// The sysop's keys as each terminal family sends them: the door tests Shift
// through the BIOS flags, so each Shift key must carry the Shift bit.
TEST(TerminalKeys, SysopKeysOfEveryTerminalFamily) {
  constexpr uint8_t kIns = 0x52, kDel = 0x53, kHome = 0x47, kEnd = 0x4F, kPgUp = 0x49, kPgDn = 0x51,
                    kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
  // The order must follow the byte strings below, where the arrows come as A, B, C, D: Up, Down,
  // Right, Left.
  const std::vector<KeyStroke> shifted = {
      {0, kIns, S},  {0, kDel, S}, {0, kHome, S}, {0, kEnd, S},   {0, kPgUp, S},
      {0, kPgDn, S}, {0, kUp, S},  {0, kDown, S}, {0, kRight, S}, {0, kLeft, S}};
  std::vector<KeyStroke> functionKeys;
  // F1 to F10 have consecutive scan codes, but the tilde numbers skip 16: F5 is 15 and F6 is 17.
  for (uint8_t scan = 0x3B; scan <= 0x44; ++scan) functionKeys.push_back({0, scan, 0});
  const std::vector<KeyStroke> altKeys = {{0, 0x2E, A}, {0, 0x22, A}, {0, 0x23, A}, {0, 0x26, A},
                                          {0, 0x10, A}, {0, 0x1F, A}, {0, 0x14, A}};
  // Byte 0x13 is the Shift prefix and lasts for one key, so 0x13 q gives 'Q' with Shift and the Up
  // after it is plain. In the two long Alt forms the modifier 3 changes places with the character
  // code: 27;3;99~ is Alt-C and 103;3u is Alt-G.
  const struct {
    const char* family;
    std::string bytes;
    std::vector<KeyStroke> keys;
  } cases[] = {
      {"xterm Shift keys",
       "\x1b[2;2~\x1b[3;2~\x1b[1;2H\x1b[1;2F\x1b[5;2~\x1b[6;2~\x1b[1;2A\x1b[1;2B\x1b[1;2C\x1b[1;2D",
       shifted},
      {"Shift with Home and End in their tilde form",
       "\x1b[2;2~\x1b[3;2~\x1b[1;2~\x1b[4;2~\x1b[5;2~\x1b[6;2~\x1b[1;2A\x1b[1;2B\x1b[1;2C\x1b[1;2D",
       shifted},
      {"rxvt Shift keys", "\x1b[2$\x1b[3$\x1b[7$\x1b[8$\x1b[5$\x1b[6$\x1b[a\x1b[b\x1b[c\x1b[d",
       shifted},
      {"the Shift prefix before the Linux console's keys",
       "\x13\x1b[2~\x13\x1b[3~\x13\x1b[1~\x13\x1b[4~\x13\x1b[5~\x13\x1b[6~\x13\x1b[A\x13\x1b[B"
       "\x13\x1b[C\x13\x1b[D",
       shifted},
      {"xterm function keys",
       "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", functionKeys},
      {"Linux console function keys",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", functionKeys},
      {"rxvt and tmux function keys",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       functionKeys},
      {"Alt as the ESC prefix",
       "\x1b"
       "c\x1bg\x1bh\x1bl\x1bq\x1bs\x1bt",
       altKeys},
      {"Alt in xterm's modifyOtherKeys and the CSI u form",
       "\x1b[27;3;99~\x1b[103;3u\x1b[27;3;104~\x1b[108;3u\x1b[27;3;113~\x1b[115;3u\x1b[116;3u",
       altKeys},
      {"the prefix twice is Ctrl-S itself", "\x13\x13x", {{0x13, 0x1F, C}, {'x', 0x2D, 0}}},
      {"the prefix holds Shift for one key only", "\x13q\x1b[A", {{'Q', 0x10, S}, {0, kUp, 0}}},
      {"Alt after the prefix keeps the Shift bit", "\x13\x1bh", {{0, 0x23, A | S}}},
      {"a character without a key uses the prefix up",
       "\x13\xc3\xa9q",
       {{0x82, 0, 0}, {'q', 0x10, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << c.family;
    EXPECT_EQ(DecodeTrickled(c.bytes), c.keys) << c.family;
  }
}

TEST(TerminalKeys, OverlongParametersAreDroppedAndInputGoesOn) {
  // The hundred digits and their closing tilde must vanish together, leaving only the 'a' typed
  // after them.
  EXPECT_EQ(Decode("\x1b[" + std::string(100, '1') + "~a"),
            (std::vector<KeyStroke>{{'a', 0x1E, 0}}));
}

TEST(TerminalKeys, EscAloneOnlyOnceTheDelayHasPassed) {
  TerminalKeyDecoder decoder;
  std::vector<KeyStroke> out;
  // INT64_MAX means that nothing is waiting for a deadline.
  EXPECT_EQ(decoder.DeadlineUs(), INT64_MAX);
  decoder.Feed(0x1B, 1000, out);
  EXPECT_EQ(decoder.DeadlineUs(), 1000 + TerminalKeyDecoder::kEscDelayUs);
  // The limit is inclusive: one microsecond early yields nothing, and the exact deadline yields
  // the ESC key.
  decoder.Expire(1000 + TerminalKeyDecoder::kEscDelayUs - 1, out);
  EXPECT_TRUE(out.empty());
  decoder.Expire(1000 + TerminalKeyDecoder::kEscDelayUs, out);
  EXPECT_EQ(out, (std::vector<KeyStroke>{{0x1B, 0x01, 0}}));
  EXPECT_EQ(decoder.DeadlineUs(), INT64_MAX);
  // What follows a lapsed ESC is typed as it stands.
  out.clear();
  // Had the ESC still been held, these two bytes would have completed Up; now they are two
  // characters, and the capital A carries Shift.
  for (char b : std::string("[A")) decoder.Feed(static_cast<uint8_t>(b), 2 * kLater, out);
  EXPECT_EQ(out, (std::vector<KeyStroke>{{'[', 0x1A, 0}, {'A', 0x1E, S}}));
}

}  // namespace
