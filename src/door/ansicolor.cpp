/*
 * Turns DOS colour numbers into ANSI colour sequences, leaving the final "m" to the caller.
 */
#include "door/ansicolor.h"

namespace door {

namespace {
constexpr uint8_t kEsc = 27;
}  // namespace

rtl::PString AnsiForeground(uint8_t attribute) {
  constexpr uint8_t kBlink = 128, kBright = 8;
  rtl::PString s = rtl::PString::Of(kEsc) + "[";
  // Blink comes off before the brightness test: 140 leaves 12, then 4, giving ESC "[5;1;31".
  if (attribute >= kBlink) {
    s += "5;";
    attribute -= kBlink;
  } else {
    s += "0;";
  }
  if (attribute >= kBright) {
    s += "1;";
    attribute -= kBright;
  }
  s += '3';
  s += kAnsiColorDigits[attribute & 7];
  return s;
}

rtl::PString AnsiBackground(uint8_t color, bool continued) {
  rtl::PString s = continued ? rtl::PString(";") : rtl::PString::Of(kEsc) + "[";
  s += '4';
  s += kAnsiColorDigits[color & 7];
  return s;
}

}  // namespace door
