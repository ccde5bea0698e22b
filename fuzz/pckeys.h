// Whether a key stroke is one the PC keyboard can give: a key of the keyboard
// with Shift, Ctrl or Alt held as the BIOS translates it, or a character
// entered on the numeric keypad with Alt (scan code 0, no shift flags).
#pragma once
#include <cstdint>
#include <set>
#include <string_view>
#include <tuple>

#include "pc/host/keytable.h"

namespace fuzz {

inline bool IsPcKey(const pc::KeyStroke& key) {
  static const std::set<std::tuple<uint8_t, uint8_t, uint8_t>> known = [] {
    std::set<std::tuple<uint8_t, uint8_t, uint8_t>> set;
    auto add = [&](std::string_view name) {
      for (uint8_t modifiers = 0; modifiers < 8; ++modifiers) {
        if (const auto k = pc::NamedKey(name, modifiers))
          set.emplace(k->ascii, k->scan, k->shiftBits);
      }
    };
    for (int byte = 0; byte < 0x80; ++byte) {
      if (const auto press = pc::PressForByte(static_cast<uint8_t>(byte))) add(press->name);
    }
    for (std::string_view name :
         {"F1",   "F2",  "F3",   "F4",   "F5", "F6",   "F7",   "F8",    "F9",  "F10", "F11", "F12",
          "Home", "End", "PgUp", "PgDn", "Up", "Down", "Left", "Right", "Ins", "Del", "Esc"}) {
      add(name);
    }
    return set;
  }();
  if (key.scan == 0) return key.ascii != 0 && key.shiftBits == 0;
  return known.count({key.ascii, key.scan, key.shiftBits}) != 0;
}

}  // namespace fuzz
