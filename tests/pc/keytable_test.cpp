/*
 * Checks the two ways a PC keystroke is looked up: by a key's name, which may fail, and by a byte,
 * which gives a keystroke for all 256 values. Both yield the character, the scan code and the
 * shift bits held with it. The tables pin exact values for chosen keys, and the last test sweeps
 * the whole byte range for the character alone.
 */
#include "pc/host/keytable.h"

#include <gtest/gtest.h>

#include "pc/keyboard.h"

namespace {

using pc::KeyStroke;
using pc::ShiftBit::Alt;
using pc::ShiftBit::Ctrl;
using pc::ShiftBit::LeftShift;

// The key's fields are in the order character, scan code, shift bits. A zero character marks an
// extended key, told apart by its scan code alone: Up is 0x48 and Down 0x50.
struct NameCase {
  const char* name;
  KeyStroke key;
};

// What int 09h stores for each key the door reads: extended keys as 0 and
// the scan code that the door folds into its key codes.
const NameCase kNames[] = {
    {"Enter", {0x0D, 0x1C, 0}},
    {"Esc", {0x1B, 0x01, 0}},
    {"Backspace", {0x08, 0x0E, 0}},
    {"Tab", {0x09, 0x0F, 0}},
    {"Space", {0x20, 0x39, 0}},
    {"Shift-Tab", {0x00, 0x0F, LeftShift}},
    {"F1", {0x00, 0x3B, 0}},
    {"F10", {0x00, 0x44, 0}},
    {"F11", {0x00, 0x85, 0}},
    {"F12", {0x00, 0x86, 0}},
    {"Shift-F1", {0x00, 0x54, LeftShift}},
    {"Ctrl-F10", {0x00, 0x67, Ctrl}},
    {"Alt-F1", {0x00, 0x68, Alt}},
    {"Shift-F12", {0x00, 0x88, LeftShift}},
    {"Ctrl-F12", {0x00, 0x8A, Ctrl}},
    {"Alt-F12", {0x00, 0x8C, Alt}},
    {"Alt-Q", {0x00, 0x10, Alt}},
    {"Alt-P", {0x00, 0x19, Alt}},
    {"Alt-A", {0x00, 0x1E, Alt}},
    {"Alt-L", {0x00, 0x26, Alt}},
    {"Alt-Z", {0x00, 0x2C, Alt}},
    {"Alt-M", {0x00, 0x32, Alt}},
    {"Alt-1", {0x00, 0x78, Alt}},
    {"Alt-8", {0x00, 0x7F, Alt}},
    {"Alt-9", {0x00, 0x80, Alt}},
    {"Alt-0", {0x00, 0x81, Alt}},
    {"Alt--", {0x00, 0x82, Alt}},
    {"Alt-=", {0x00, 0x83, Alt}},
    {"Home", {0x00, 0x47, 0}},
    {"Up", {0x00, 0x48, 0}},
    {"PgUp", {0x00, 0x49, 0}},
    {"Left", {0x00, 0x4B, 0}},
    {"Right", {0x00, 0x4D, 0}},
    {"End", {0x00, 0x4F, 0}},
    {"Down", {0x00, 0x50, 0}},
    {"PgDn", {0x00, 0x51, 0}},
    {"Ins", {0x00, 0x52, 0}},
    {"Del", {0x00, 0x53, 0}},
    // Shift with a cursor or editing key is that key with Shift held.
    {"Shift-Up", {0x00, 0x48, LeftShift}},
    {"Shift-PgDn", {0x00, 0x51, LeftShift}},
    {"Shift-Ins", {0x00, 0x52, LeftShift}},
    {"Shift-Del", {0x00, 0x53, LeftShift}},
    {"Shift-Home", {0x00, 0x47, LeftShift}},
    {"Shift-End", {0x00, 0x4F, LeftShift}},
    {"Ctrl-Left", {0x00, 0x73, Ctrl}},
    {"Ctrl-Right", {0x00, 0x74, Ctrl}},
    {"Ctrl-End", {0x00, 0x75, Ctrl}},
    {"Ctrl-PgDn", {0x00, 0x76, Ctrl}},
    {"Ctrl-Home", {0x00, 0x77, Ctrl}},
    {"Ctrl-PgUp", {0x00, 0x84, Ctrl}},
    {"Ctrl-A", {0x01, 0x1E, Ctrl}},
    {"Ctrl-C", {0x03, 0x2E, Ctrl}},
    {"Ctrl-H", {0x08, 0x23, Ctrl}},
    {"Ctrl-M", {0x0D, 0x32, Ctrl}},
    {"Ctrl-Z", {0x1A, 0x2C, Ctrl}},
    {"Ctrl-[", {0x1B, 0x1A, Ctrl}},
    {"Ctrl-Backspace", {0x7F, 0x0E, Ctrl}},
    {"A", {0x61, 0x1E, 0}},
    {"Shift-A", {0x41, 0x1E, LeftShift}},
    {"Shift-2", {0x40, 0x03, LeftShift}},
    // Names and prefixes in any case; Alt wins over Ctrl, as in the BIOS.
    {"enter", {0x0D, 0x1C, 0}},
    {"alt-h", {0x00, 0x23, Alt}},
    {"SHIFT-pgup", {0x00, 0x49, LeftShift}},
    {"Ctrl-Alt-Del", {0x00, 0xA3, Ctrl | Alt}},
};

TEST(KeyTable, NamesGiveThePcKeys) {
  for (const NameCase& c : kNames) {
    const auto key = pc::KeyFromName(c.name);
    // An assertion, because the lines after it dereference the optional.
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->ascii, c.key.ascii) << c.name;
    EXPECT_EQ(key->scan, c.key.scan) << c.name;
    EXPECT_EQ(key->shiftBits, c.key.shiftBits) << c.name;
  }
}

TEST(KeyTable, NamesThePcKeyboardLacksGiveNothing) {
  // A prefix needs a key after it, the whole name must match ("Enterr" fails), and the joiner is a
  // hyphen, not a space. "Lt" and "Wait:5" mean something in a key script but are not key names,
  // so the script parser has to deal with them itself.
  for (const char* name : {"", "Shift-", "Alt-", "F13", "Foo", "Enterr", "Ctrl-1", "Ctrl-;", "Lt",
                           "Wait:5", "Shift Up"}) {
    EXPECT_FALSE(pc::KeyFromName(name).has_value()) << name;
  }
}

struct ByteCase {
  uint8_t byte;
  KeyStroke key;
};

TEST(KeyTable, BytesAreTypedWithTheirKeys) {
  // A control byte is typed as Ctrl with its letter, so 0x01 has the scan code of A, unless a key
  // of its own gives it, as Tab and Enter do. Byte 0 comes from Ctrl with scan code 0x03, the key
  // that gives @ when shifted. A byte that no key gives has scan code 0 and no shift bits.
  const ByteCase cases[] =
      {
          {'a', {'a', 0x1E, 0}},         {'A', {'A', 0x1E, LeftShift}},
          {'<', {'<', 0x33, LeftShift}}, {'~', {'~', 0x29, LeftShift}},
          {' ', {' ', 0x39, 0}},         {'\r', {0x0D, 0x1C, 0}},
          {0x1B, {0x1B, 0x01, 0}},       {0x08, {0x08, 0x0E, 0}},  // Backspace, not Ctrl-H
          {0x09, {0x09, 0x0F, 0}},       {0x01, {0x01, 0x1E, Ctrl}},
          {0x00, {0x00, 0x03, Ctrl}},    {0x7F, {0x7F, 0x0E, Ctrl}},
          {0x82, {0x82, 0x00, 0}},  // no key: entered with Alt on the keypad
          {0xFF, {0xFF, 0x00, 0}},
      };
  for (const ByteCase& c : cases) {
    const KeyStroke key = pc::KeyForByte(c.byte);
    // Widened to int so that the message shows a number rather than a raw character.
    EXPECT_EQ(key, c.key) << "byte " << int{c.byte};
  }
}

TEST(KeyTable, EveryByteIsTypedAsItself) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(pc::KeyForByte(static_cast<uint8_t>(b)).ascii, b);
  }
}

}  // namespace
