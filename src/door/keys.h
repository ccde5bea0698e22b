// Key input from both sides: the local keyboard through the BIOS and the
// caller through the door's port, merged into one stream of byte key codes.
// Local extended keys are folded into 128..255; the caller's ANSI, VT and
// xterm key sequences give the same codes as the local keys, and the caller's
// DEL is Backspace.
#pragma once
#include <cstdint>

namespace door {

// Key codes the door relies on.
namespace Key {
constexpr uint8_t Backspace = 8;
constexpr uint8_t Enter = 13;
constexpr uint8_t Esc = 27;
constexpr uint8_t AltQ = 144;
constexpr uint8_t AltT = 148;
constexpr uint8_t AltS = 159;
constexpr uint8_t AltG = 162;
constexpr uint8_t AltH = 163;
constexpr uint8_t AltJ = 164;
constexpr uint8_t AltL = 166;
constexpr uint8_t AltC = 174;
constexpr uint8_t F1 = 187;
constexpr uint8_t F10 = 196;
constexpr uint8_t Home = 199;
constexpr uint8_t Up = 200;
constexpr uint8_t PgUp = 201;
constexpr uint8_t Left = 203;
constexpr uint8_t Right = 205;
constexpr uint8_t End = 207;
constexpr uint8_t Down = 208;
constexpr uint8_t PgDn = 209;
constexpr uint8_t Ins = 210;
constexpr uint8_t Del = 211;
}  // namespace Key

// Where a key typed on the local keyboard goes before the door sees it: true
// when it was consumed there, and the key wait starts again.
using LocalKeyHook = bool (*)(uint8_t key);

struct KeyState {
  // True when the last key WaitForKey returned came from the caller.
  bool lastKeyRemote = false;
  // Installed by the sysop's half (its hot keys); none: every local key is
  // the door's.
  LocalKeyHook localKeyHook = nullptr;
};
KeyState& Keys();

// Start-up routine: no key read yet, no hook.
void StartKeys();

// Reads one key from either side, decoding the caller's ESC sequences and
// dropping unknown ones; every key but a decoded sequence empties the local
// type-ahead.
uint8_t GetKey();
// Waits for one key from either side (never 0), idling meanwhile.
uint8_t WaitForKey();
// Reads one local key (waits if none is pending), extended keys mapped.
uint8_t ReadLocalKey();
// A local key is pending, or (not in local mode) the port has a byte.
bool KeyAvailable();
// Waits for a byte from the port; a receive error empties its input buffer.
void ReceiveByte(uint8_t& key);
// Gives the rest of the time slice to a multitasker.
void ReleaseTimeSlice();
// Empties the BIOS keyboard buffer and (not in local mode) the port's input.
void DiscardInput();
// Not in local mode: drops the bytes the port has not yet sent.
void DiscardOutput();
void DiscardAll();
bool LastKeyRemote();

// a..z become A..Z; every other code stays.
inline uint8_t UpperCaseKey(uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - ('a' - 'A')) : key;
}

// The key code of a local extended key given its BIOS scan code.
uint8_t MapScanCode(uint8_t scan);
// The key code of a caller's ESC "[" or ESC "O" sequence by its final letter,
// or 0 when it names no cursor key.
uint8_t CursorKeyOf(uint8_t finalByte);
// The key code of a caller's ESC "[" number "~" sequence (the VT editing
// keys), or 0 when the number names none.
uint8_t EditKeyOf(unsigned number);

}  // namespace door
