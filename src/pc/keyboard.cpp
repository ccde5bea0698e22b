// Placeholder until the keyboard lands.
#include "pc/keyboard.h"

namespace pc {
Keyboard::Keyboard(Machine&) {}
bool Keyboard::Push(uint8_t, uint8_t, uint8_t) { return false; }
bool Keyboard::HasKey() const { return false; }
}  // namespace pc
