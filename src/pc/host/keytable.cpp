/*
 * Turns key names and raw bytes into the ASCII code, scan code and shift flags of a BIOS
 * keystroke, by searching one constant table from the top. KeyFromName strips modifier prefixes
 * and hands the bare name to NamedKey, which picks the column to read. KeyForByte goes the other
 * way: PressForByte finds a key and modifiers for the byte, and NamedKey turns those into the
 * stroke. Both directions depend on the same rows, so a changed entry alters them together.
 * Nothing here is modified at run time, so calls may come in any order.
 */
#include "pc/host/keytable.h"

#include <array>
#include <cctype>

#include "pc/keyboard.h"

namespace pc {

namespace {

// A BIOS translation: ASCII in the low byte, scan code in the high byte.
constexpr uint16_t kNone = 0xFFFF;

// One row of four complete translations, with kNone where the combination gives no key. The names
// view string literals, so a name passed out in a KeyPress stays valid for the whole run.
struct PcKey {
  std::string_view name;
  uint16_t normal, shift, ctrl, alt;
};

// The 101-key keyboard in scan-code order; the cursor keys are the grey ones.
// clang-format off
constexpr PcKey kKeys[] = {
    {"Esc",       0x011B, 0x011B, 0x011B, 0x0100},
    {"1",         0x0231, 0x0221, kNone,  0x7800},
    {"2",         0x0332, 0x0340, 0x0300, 0x7900},
    {"3",         0x0433, 0x0423, kNone,  0x7A00},
    {"4",         0x0534, 0x0524, kNone,  0x7B00},
    {"5",         0x0635, 0x0625, kNone,  0x7C00},
    {"6",         0x0736, 0x075E, 0x071E, 0x7D00},
    {"7",         0x0837, 0x0826, kNone,  0x7E00},
    {"8",         0x0938, 0x092A, kNone,  0x7F00},
    {"9",         0x0A39, 0x0A28, kNone,  0x8000},
    {"0",         0x0B30, 0x0B29, kNone,  0x8100},
    {"-",         0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"=",         0x0D3D, 0x0D2B, kNone,  0x8300},
    {"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab",       0x0F09, 0x0F00, 0x9400, 0xA500},
    {"Q", 0x1071, 0x1051, 0x1011, 0x1000}, {"W", 0x1177, 0x1157, 0x1117, 0x1100},
    {"E", 0x1265, 0x1245, 0x1205, 0x1200}, {"R", 0x1372, 0x1352, 0x1312, 0x1300},
    {"T", 0x1474, 0x1454, 0x1414, 0x1400}, {"Y", 0x1579, 0x1559, 0x1519, 0x1500},
    {"U", 0x1675, 0x1655, 0x1615, 0x1600}, {"I", 0x1769, 0x1749, 0x1709, 0x1700},
    {"O", 0x186F, 0x184F, 0x180F, 0x1800}, {"P", 0x1970, 0x1950, 0x1910, 0x1900},
    {"[",         0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {"]",         0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {"Enter",     0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"A", 0x1E61, 0x1E41, 0x1E01, 0x1E00}, {"S", 0x1F73, 0x1F53, 0x1F13, 0x1F00},
    {"D", 0x2064, 0x2044, 0x2004, 0x2000}, {"F", 0x2166, 0x2146, 0x2106, 0x2100},
    {"G", 0x2267, 0x2247, 0x2207, 0x2200}, {"H", 0x2368, 0x2348, 0x2308, 0x2300},
    {"J", 0x246A, 0x244A, 0x240A, 0x2400}, {"K", 0x256B, 0x254B, 0x250B, 0x2500},
    {"L", 0x266C, 0x264C, 0x260C, 0x2600},
    {";",         0x273B, 0x273A, kNone,  0x2700},
    {"'",         0x2827, 0x2822, kNone,  0x2800},
    {"`",         0x2960, 0x297E, kNone,  0x2900},
    {"\\",        0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    {"Z", 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00}, {"X", 0x2D78, 0x2D58, 0x2D18, 0x2D00},
    {"C", 0x2E63, 0x2E43, 0x2E03, 0x2E00}, {"V", 0x2F76, 0x2F56, 0x2F16, 0x2F00},
    {"B", 0x3062, 0x3042, 0x3002, 0x3000}, {"N", 0x316E, 0x314E, 0x310E, 0x3100},
    {"M", 0x326D, 0x324D, 0x320D, 0x3200},
    {",",         0x332C, 0x333C, kNone,  0x3300},
    {".",         0x342E, 0x343E, kNone,  0x3400},
    {"/",         0x352F, 0x353F, kNone,  0x3500},
    {"Space",     0x3920, 0x3920, 0x3920, 0x3920},
    {"F1",  0x3B00, 0x5400, 0x5E00, 0x6800}, {"F2",  0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3",  0x3D00, 0x5600, 0x6000, 0x6A00}, {"F4",  0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5",  0x3F00, 0x5800, 0x6200, 0x6C00}, {"F6",  0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7",  0x4100, 0x5A00, 0x6400, 0x6E00}, {"F8",  0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9",  0x4300, 0x5C00, 0x6600, 0x7000}, {"F10", 0x4400, 0x5D00, 0x6700, 0x7100},
    {"Home",      0x4700, 0x4700, 0x7700, 0x9700},
    {"Up",        0x4800, 0x4800, 0x8D00, 0x9800},
    {"PgUp",      0x4900, 0x4900, 0x8400, 0x9900},
    {"Left",      0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"Right",     0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"End",       0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"Down",      0x5000, 0x5000, 0x9100, 0xA000},
    {"PgDn",      0x5100, 0x5100, 0x7600, 0xA100},
    {"Ins",       0x5200, 0x5200, 0x9200, 0xA200},
    {"Del",       0x5300, 0x5300, 0x9300, 0xA300},
    {"F11", 0x8500, 0x8700, 0x8900, 0x8B00}, {"F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
};
// clang-format on

KeyStroke Stroke(uint16_t code, uint8_t shiftBits) {
  // 0x1E61 splits into ASCII 61h and scan code 1Eh.
  return {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8), shiftBits};
}

// Reports every modifier held, including one that lost the choice of column: Ctrl with Shift reads
// the ctrl column but sets both flags.
uint8_t ShiftBitsOf(uint8_t modifiers) {
  uint8_t bits = 0;
  // Modifier has no left or right, so Shift is reported as the left key.
  if (modifiers & Modifier::Shift) bits |= ShiftBit::LeftShift;
  if (modifiers & Modifier::Ctrl) bits |= ShiftBit::Ctrl;
  if (modifiers & Modifier::Alt) bits |= ShiftBit::Alt;
  return bits;
}

}  // namespace

bool SameKeyName(std::string_view a, std::string_view b) {
  // Equal lengths are also what keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char above 7Fh can
    // be, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::optional<KeyStroke> NamedKey(std::string_view name, uint8_t modifiers) {
  for (const PcKey& key : kKeys) {
    if (!SameKeyName(key.name, name)) continue;
    // One column is read, never a mix: "A" with Ctrl and Alt gives the alt entry 0x1E00.
    const uint16_t code = (modifiers & Modifier::Alt)     ? key.alt
                          : (modifiers & Modifier::Ctrl)  ? key.ctrl
                          : (modifiers & Modifier::Shift) ? key.shift
                                                          : key.normal;
    // A known key can still give nothing: "1" with Ctrl ends here, with the same result as an
    // unknown name.
    if (code == kNone) return std::nullopt;
    return Stroke(code, ShiftBitsOf(modifiers));
  }
  return std::nullopt;
}

std::optional<KeyStroke> KeyFromName(std::string_view text) {
  static constexpr std::pair<std::string_view, uint8_t> kPrefixes[] = {
      {"Shift-", Modifier::Shift}, {"Ctrl-", Modifier::Ctrl}, {"Alt-", Modifier::Alt}};
  uint8_t modifiers = 0;
  // Passes repeat until one strips nothing, so prefixes may come in any order, and a repeated one
  // just sets its bit again. "Ctrl-Shift-F1" loses "Ctrl-" in the first pass and "Shift-" in the
  // second; NamedKey then reads the ctrl column, 0x5E00.
  for (bool found = true; found;) {
    found = false;
    for (auto [prefix, bit] : kPrefixes) {
      // "Ctrl--" is Ctrl with the minus key: a prefix needs a name after it.
      if (text.size() > prefix.size() && SameKeyName(text.substr(0, prefix.size()), prefix)) {
        modifiers |= bit;
        text.remove_prefix(prefix.size());
        found = true;
      }
    }
  }
  return NamedKey(text, modifiers);
}

std::optional<KeyPress> PressForByte(uint8_t byte) {
  // Unshifted keys first, so that 08h is Backspace and not Ctrl-H.
  const std::pair<uint16_t PcKey::*, uint8_t> columns[] = {
      {&PcKey::normal, 0}, {&PcKey::shift, Modifier::Shift}, {&PcKey::ctrl, Modifier::Ctrl}};
  // Whole columns are searched in turn, so the fewest modifiers win: 41h is absent from the normal
  // column and is found as "A" with Shift. Within a column the earlier row wins, which makes 0Ah
  // Ctrl-Enter and not Ctrl-J.
  for (auto [column, modifiers] : columns) {
    for (const PcKey& key : kKeys) {
      const uint16_t code = key.*column;
      // Without the kNone test, byte FFh would match the low half of every empty entry.
      if (code == kNone || (code & 0xFF) != byte) continue;
      // An extended key's 0 is no character, except Ctrl-2's NUL.
      if (byte == 0 && column != &PcKey::ctrl) continue;
      return KeyPress{key.name, modifiers};
    }
  }
  return std::nullopt;
}

KeyStroke KeyForByte(uint8_t byte) {
  // The optional holds a value here: PressForByte skips kNone entries and returns at most one
  // modifier, for which NamedKey reads the very column that matched.
  if (const auto press = PressForByte(byte)) return *NamedKey(press->name, press->modifiers);
  // E9h, for example, matches no row and comes back with scan code 0 and no shift flags.
  return {byte, 0, 0};
}

}  // namespace pc
