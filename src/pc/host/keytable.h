// The PC keyboard as the BIOS translates it: for each key its scan code and
// what it gives alone, with Shift, with Ctrl and with Alt. Key scripts and the
// terminal's keys both end up here, so both speak one vocabulary.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

// What the keyboard interrupt stores: ASCII (0 for an extended key), scan
// code, and the shift flags held while the key is taken.
struct KeyStroke {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  uint8_t shiftBits = 0;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

namespace Modifier {
constexpr uint8_t Shift = 0x01;
constexpr uint8_t Ctrl = 0x02;
constexpr uint8_t Alt = 0x04;
}  // namespace Modifier

// Key names compare without regard to case.
bool SameKeyName(std::string_view a, std::string_view b);

// A key by its name ("A", "7", "[", "Enter", "F11", "PgUp", ...; any case)
// held with the modifiers. Alt wins over Ctrl and Ctrl over Shift, as in the
// BIOS; a combination the PC keyboard does not produce gives nothing.
std::optional<KeyStroke> NamedKey(std::string_view name, uint8_t modifiers);

// A name with modifier prefixes: "Up", "Shift-Up", "Ctrl-X", "Alt-F4".
std::optional<KeyStroke> KeyFromName(std::string_view text);

// A key of the keyboard pressed with modifiers.
struct KeyPress {
  std::string_view name;
  uint8_t modifiers = 0;
};

// The key that types a byte, with Shift or Ctrl where the keyboard needs them;
// nothing for a byte no key types (those above 7Fh).
std::optional<KeyPress> PressForByte(uint8_t byte);

// The key that types a byte: a character of the keyboard (with Shift where
// the keyboard needs it), a control code as Ctrl with its key, or any other
// byte as entered on the numeric keypad with Alt (scan code 0).
KeyStroke KeyForByte(uint8_t byte);

}  // namespace pc
