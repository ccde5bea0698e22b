// Offsets of the BIOS data area fields (segment 0040h) that the system uses.
#pragma once
#include <cstdint>

namespace pc::bda {

constexpr uint16_t ComBase = 0x0000;        // 4 words, base ports of COM1..COM4
constexpr uint16_t Equipment = 0x0010;      // word
constexpr uint16_t MemorySizeKb = 0x0013;   // word, conventional memory
constexpr uint16_t KeyboardFlags = 0x0017;  // byte: bit 0 right Shift, bit 1 left Shift
constexpr uint16_t KeyboardFlags2 = 0x0018;
constexpr uint16_t KeyboardHead = 0x001A;         // word, offset in segment 0040h
constexpr uint16_t KeyboardTail = 0x001C;         // word
constexpr uint16_t KeyboardRing = 0x001E;         // 16 words up to 003Dh
constexpr uint16_t VideoMode = 0x0049;            // byte
constexpr uint16_t VideoColumns = 0x004A;         // word
constexpr uint16_t VideoPageSize = 0x004C;        // word
constexpr uint16_t VideoPageStart = 0x004E;       // word
constexpr uint16_t CursorPositions = 0x0050;      // 8 words: column low, row high
constexpr uint16_t CursorShape = 0x0060;          // word: end line low, start line high
constexpr uint16_t ActivePage = 0x0062;           // byte
constexpr uint16_t CrtcPort = 0x0063;             // word: 3D4h colour, 3B4h mono
constexpr uint16_t TickCount = 0x006C;            // dword
constexpr uint16_t MidnightFlag = 0x0070;         // byte
constexpr uint16_t ComTimeouts = 0x007C;          // 4 bytes, serial timeouts of COM1..COM4
constexpr uint16_t KeyboardBufferStart = 0x0080;  // word
constexpr uint16_t KeyboardBufferEnd = 0x0082;    // word
constexpr uint16_t VideoRowsMinusOne = 0x0084;    // byte (EGA and later)
constexpr uint16_t CharacterHeight = 0x0085;      // word (EGA and later)
constexpr uint16_t EgaMisc = 0x0087;              // byte: memory, last mode set's no-clear bit
constexpr uint16_t EgaSwitches = 0x0088;          // byte: feature and switch settings
constexpr uint16_t VgaFlags = 0x0089;             // byte: scan lines for the next mode set
constexpr uint16_t KeyboardFlags3 = 0x0096;       // byte: enhanced keyboard, right Ctrl/Alt
constexpr uint16_t EventWaitFlag = 0x0098;        // far pointer: the event wait's byte
constexpr uint16_t EventWaitCount = 0x009C;       // dword: its microseconds
constexpr uint16_t EventWaitState = 0x00A0;       // byte: bit 0 set, bit 7 posted

constexpr uint32_t kTicksPerDay = 1573040;

// The linear address of a field: the data area is segment 0040h.
constexpr uint32_t At(uint16_t offset) {
  return 0x400u + offset;
}

}  // namespace pc::bda
