#include "pc/host/termkeys.h"

#include <charconv>
#include <string_view>

namespace pc {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kCtrlS = 0x13;

// xterm's modifier parameter: 1 + bits of Shift, Alt, Ctrl, Meta.
uint8_t ModifiersOf(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  uint8_t modifiers = 0;
  if (bits & 1) modifiers |= Modifier::Shift;
  if (bits & (2 | 8)) modifiers |= Modifier::Alt;
  if (bits & 4) modifiers |= Modifier::Ctrl;
  return modifiers;
}

// The keys of "CSI n ~" (and of rxvt's "$", "^", "@" forms).
std::string_view TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return "Home";
    case 2:
      return "Ins";
    case 3:
      return "Del";
    case 4:
    case 8:
      return "End";
    case 5:
      return "PgUp";
    case 6:
      return "PgDn";
    case 11:
      return "F1";
    case 12:
      return "F2";
    case 13:
      return "F3";
    case 14:
      return "F4";
    case 15:
      return "F5";
    case 17:
      return "F6";
    case 18:
      return "F7";
    case 19:
      return "F8";
    case 20:
      return "F9";
    case 21:
      return "F10";
    case 23:
      return "F11";
    case 24:
      return "F12";
    default:
      return "";
  }
}

// The keys named by a final letter: cursor keys, and F1-F4 in their SS3 form.
std::string_view LetterKey(uint8_t final) {
  switch (final) {
    case 'A':
      return "Up";
    case 'B':
      return "Down";
    case 'C':
      return "Right";
    case 'D':
      return "Left";
    case 'H':
      return "Home";
    case 'F':
      return "End";
    case 'P':
      return "F1";
    case 'Q':
      return "F2";
    case 'R':
      return "F3";
    case 'S':
      return "F4";
    default:
      return "";
  }
}

// Numbers of a CSI parameter string; an empty field is 0. False for private
// forms ("<", "=", ">", "?") and anything else that is not numbers and ";".
bool ParseParams(const std::string& text, std::vector<int>& values) {
  values.clear();
  size_t pos = 0;
  while (true) {
    const size_t end = std::min(text.find(';', pos), text.size());
    int value = 0;
    if (end > pos) {
      const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value);
      if (ec != std::errc() || ptr != text.data() + end) return false;
    }
    values.push_back(value);
    if (end == text.size()) return true;
    pos = end + 1;
  }
}

}  // namespace

void TerminalKeyDecoder::Emit(std::vector<KeyStroke>& out, std::string_view name,
                              uint8_t modifiers) {
  if (shiftNext_) modifiers |= Modifier::Shift;
  shiftNext_ = false;
  if (const auto key = NamedKey(name, modifiers)) out.push_back(*key);
}

void TerminalKeyDecoder::EmitByte(std::vector<KeyStroke>& out, uint8_t byte, uint8_t modifiers) {
  if (byte == kDel) return Emit(out, "Backspace", modifiers);
  const auto press = PressForByte(byte);
  if (press) Emit(out, press->name, press->modifiers | modifiers);
}

void TerminalKeyDecoder::Feed(uint8_t byte, int64_t nowUs, std::vector<KeyStroke>& out) {
  // The delay runs from the latest byte: a sequence may trickle in.
  lastByteUs_ = nowUs;
  switch (state_) {
    case State::Ground:
      return Ground(byte, out);
    case State::Escape:
      return Escape(byte, out);
    case State::Csi:
      return Csi(byte, out);
    case State::Ss3:
      return Ss3(byte, out);
    case State::LinuxFunction:
      return LinuxFunction(byte, out);
  }
}

void TerminalKeyDecoder::LinuxFunction(uint8_t byte, std::vector<KeyStroke>& out) {
  state_ = State::Ground;
  static constexpr std::string_view kKeys[] = {"F1", "F2", "F3", "F4", "F5"};
  if (byte >= 'A' && byte <= 'E') Emit(out, kKeys[byte - 'A'], 0);
}

void TerminalKeyDecoder::StartEscape() {
  state_ = State::Escape;
}

void TerminalKeyDecoder::Ground(uint8_t byte, std::vector<KeyStroke>& out) {
  if (byte >= 0x80) {
    char32_t codePoint = 0;
    if (utf8_.Take(byte, &codePoint) != Utf8Decoder::Result::Complete) return;
    // A character the keyboard lacks: typed as on the keypad with Alt.
    shiftNext_ = false;
    if (const auto cp437 = Cp437FromUnicode(codePoint)) out.push_back({*cp437, 0, 0});
    return;
  }
  utf8_.Reset();  // a sequence broken off by this byte
  if (byte == kEsc) return StartEscape();
  // Ctrl-S holds Shift for the next key, for the Shift keys a terminal keeps
  // for itself (Shift-PgUp scrolls, Shift-Ins pastes, the Linux console sends
  // Shift-Up as Up); twice, it is Ctrl-S.
  if (byte == kCtrlS) {
    shiftNext_ = !shiftNext_;
    if (shiftNext_) return;
  }
  EmitByte(out, byte, 0);
}

void TerminalKeyDecoder::Escape(uint8_t byte, std::vector<KeyStroke>& out) {
  if (byte == '[') {
    state_ = State::Csi;
    params_.clear();
    notAKey_ = false;
    return;
  }
  if (byte == 'O') {
    state_ = State::Ss3;
    ss3Modifier_ = 1;
    return;
  }
  state_ = State::Ground;
  if (byte == kEsc) {
    // The first ESC was the key; the second may begin a sequence.
    Emit(out, "Esc", 0);
    return StartEscape();
  }
  if (byte >= 0x80) {
    Emit(out, "Esc", 0);
    return Ground(byte, out);
  }
  EmitByte(out, byte, Modifier::Alt);  // ESC as the Alt prefix
}

void TerminalKeyDecoder::Csi(uint8_t byte, std::vector<KeyStroke>& out) {
  if (byte >= 0x30 && byte <= 0x3F) {
    if (params_.size() < kMaxParams) {
      params_ += static_cast<char>(byte);
    } else {
      notAKey_ = true;
    }
    return;
  }
  if (byte == '[' && params_.empty()) {
    state_ = State::LinuxFunction;
    return;
  }
  // rxvt ends its shifted keys with "$", a byte that elsewhere stands between
  // the parameters and the final; no key has such intermediates.
  if (byte >= 0x20 && byte <= 0x2F && byte != '$') {
    notAKey_ = true;
    return;
  }
  if (byte >= 0x20 && byte <= 0x7E) {
    state_ = State::Ground;
    if (!notAKey_) FinishCsi(byte, out);
    return;
  }
  // Anything else breaks the sequence off; the byte counts on its own.
  state_ = State::Ground;
  Ground(byte, out);
}

void TerminalKeyDecoder::FinishCsi(uint8_t final, std::vector<KeyStroke>& out) {
  std::vector<int> p;
  if (!ParseParams(params_, p)) return;
  auto param = [&](size_t i, int fallback) { return i < p.size() && p[i] > 0 ? p[i] : fallback; };
  const uint8_t modifiers = ModifiersOf(param(1, 1));
  switch (final) {
    case '~':
      if (param(0, 0) == 27) {  // xterm's modifyOtherKeys: 27;modifiers;code
        const int code = param(2, 0);
        if (code > 0 && code < 0x80) EmitByte(out, static_cast<uint8_t>(code), modifiers);
        return;
      }
      return Emit(out, TildeKey(param(0, 0)), modifiers);
    case '$':
      return Emit(out, TildeKey(param(0, 0)), Modifier::Shift);
    case '^':
      return Emit(out, TildeKey(param(0, 0)), Modifier::Ctrl);
    case '@':
      return Emit(out, TildeKey(param(0, 0)), Modifier::Ctrl | Modifier::Shift);
    case 'Z':
      return Emit(out, "Tab", modifiers | Modifier::Shift);
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt's shifted cursor keys
      return Emit(out, LetterKey(static_cast<uint8_t>(final - 'a' + 'A')), Modifier::Shift);
    case 'u': {  // the "CSI code;modifiers u" form of newer terminals
      const int code = param(0, 0);
      if (code > 0 && code < 0x80) EmitByte(out, static_cast<uint8_t>(code), modifiers);
      return;
    }
    default:
      return Emit(out, LetterKey(final), modifiers);
  }
}

void TerminalKeyDecoder::Ss3(uint8_t byte, std::vector<KeyStroke>& out) {
  if (byte >= '0' && byte <= '9') {  // "ESC O 2 P": a modifier before the key
    ss3Modifier_ = static_cast<uint8_t>(byte - '0');
    return;
  }
  state_ = State::Ground;
  if (byte == 'M') return Emit(out, "Enter", ModifiersOf(ss3Modifier_));
  // The keypad in application mode: "p".."y" the digits, "j".."o" and "X" operators.
  static constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (byte >= 'j' && byte <= 'y') return EmitByte(out, kKeypad[byte - 'j'], 0);
  if (byte == 'X') return EmitByte(out, '=', 0);
  if (byte == kEsc) return StartEscape();
  Emit(out, LetterKey(byte), ModifiersOf(ss3Modifier_));
}

void TerminalKeyDecoder::Expire(int64_t nowUs, std::vector<KeyStroke>& out) {
  if (state_ == State::Ground || nowUs < DeadlineUs()) return;
  // What a person typed: ESC alone, or Alt with "[" or "O" that began no sequence.
  if (state_ == State::Escape) Emit(out, "Esc", 0);
  if (state_ == State::Csi && params_.empty()) Emit(out, "[", Modifier::Alt);
  if (state_ == State::Ss3 && ss3Modifier_ == 1) Emit(out, "O", Modifier::Alt | Modifier::Shift);
  state_ = State::Ground;
}

int64_t TerminalKeyDecoder::DeadlineUs() const {
  return state_ == State::Ground ? INT64_MAX : lastByteUs_ + kEscDelayUs;
}

}  // namespace pc
