/*
 * Turns a key script into a list of keystrokes and waits, then feeds them to the emulated
 * keyboard. Parsing is done once, up front, and stops at the first error with the steps before it
 * kept. Pump then moves through the list as the program takes its keys and the machine's clock
 * advances, while DeadlineUs tells when the next step is due. Both work from the same position and
 * wait state.
 */
#include "pc/host/keyscript.h"

#include <charconv>

#include "pc/clock.h"
#include "pc/host/cp437.h"
#include "pc/host/hostoutput.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace pc {

namespace {

// Long enough for any test or demonstration; a typo of extra digits is an error.
constexpr uint32_t kMaxWaitMs = 24u * 3600u * 1000u;

// Leaves *ms alone unless it returns true. On false the caller goes on to try the name as a key,
// so a bad wait such as "Wait:12x" ends as an unknown key unless KeyFromName accepts it.
bool ParseWait(std::string_view name, uint32_t* ms) {
  constexpr std::string_view prefix = "Wait:";
  if (!SameKeyName(name.substr(0, prefix.size()), prefix)) return false;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.empty()) return false;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end check refuses trailing characters, and the range check comes before the narrowing to
  // 32 bits.
  if (ec != std::errc() || end != digits.data() + digits.size() || value > kMaxWaitMs) {
    return false;
  }
  *ms = static_cast<uint32_t>(value);
  return true;
}

// The offset counts bytes from 0 and is shown from 1, so a fault at the very start is at character
// 1.
std::string ErrorAt(size_t offset, const std::string& what) {
  return "DOORPC_KEYS: " + what + " at character " + std::to_string(offset + 1) +
         "; the rest of the script is ignored";
}

}  // namespace

KeyScript ParseKeyScript(std::string_view text) {
  KeyScript script;
  auto key = [&](KeyStroke k) { script.steps.push_back({ScriptStep::Kind::Key, k, 0}); };
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '<') {
      const size_t close = text.find('>', pos + 1);
      if (close == std::string_view::npos) {
        script.error = ErrorAt(pos, "a \"<\" without its \">\" (write <Lt> for the character)");
        return script;
      }
      const std::string_view name = text.substr(pos + 1, close - pos - 1);
      uint32_t ms;
      if (SameKeyName(name, "Lt")) {
        key(KeyForByte('<'));
      } else if (ParseWait(name, &ms)) {
        script.steps.push_back({ScriptStep::Kind::Wait, {}, ms});
      } else if (auto named = KeyFromName(name)) {
        key(*named);
      } else {
        script.error = ErrorAt(pos, "unknown key <" + std::string(name) + ">");
        return script;
      }
      pos = close + 1;
      continue;
    }
    // A plain character: one UTF-8 sequence.
    Utf8Decoder utf8;
    char32_t codePoint = 0;
    const size_t start = pos;
    Utf8Decoder::Result result = Utf8Decoder::Result::Incomplete;
    // Also ends when the text runs out inside a sequence; the result is then still Incomplete and
    // is reported like malformed text.
    while (pos < text.size() && result == Utf8Decoder::Result::Incomplete) {
      result = utf8.Take(static_cast<uint8_t>(text[pos++]), &codePoint);
    }
    if (result != Utf8Decoder::Result::Complete) {
      script.error = ErrorAt(start, "text that is not UTF-8");
      return script;
    }
    const std::optional<uint8_t> byte = Cp437FromUnicode(codePoint);
    if (!byte) {
      script.error = ErrorAt(start, "a character that code page 437 does not have");
      return script;
    }
    key(KeyForByte(*byte));
  }
  return script;
}

Typist::Typist(Machine& machine, std::vector<ScriptStep> steps)
    : machine_(machine), steps_(std::move(steps)) {}

// Puts in at most one key per call, but can pass several waits that are over.
void Typist::Pump() {
  while (!Done() && !machine_.Kbd().HasKey()) {
    const ScriptStep& step = steps_[next_];
    if (step.kind == ScriptStep::Kind::Key) {
      // Only once the program asks for a key: one typed while it is still
      // handling the last would be lost to its type-ahead flush.
      if (!machine_.Kbd().ProgramWaiting()) return;
      // A key the keyboard refuses stays the current step and is tried again at the next call.
      if (machine_.Kbd().Push(step.key.ascii, step.key.scan, step.key.shiftBits)) ++next_;
      return;
    }
    const int64_t now = machine_.Clk().NowUs();
    if (!waiting_) {
      waiting_ = true;
      // Fixed once, when the wait is first reached: 250 ms begun at 1,000,000 us ends at 1,250,000
      // us. Later calls only compare against it.
      waitUntilUs_ = now + int64_t{step.waitMs} * 1000;
    }
    if (now < waitUntilUs_) return;
    waiting_ = false;
    ++next_;
  }
}

std::unique_ptr<Typist> MakeTypist(Machine& machine, const std::string& text) {
  if (text.empty()) return nullptr;
  KeyScript script = ParseKeyScript(text);
  if (!script.error.empty()) {
    const std::string line = script.error + "\n";
    WriteAll(2, line.data(), line.size());
  }
  return std::make_unique<Typist>(machine, std::move(script.steps));
}

// INT64_MAX means nothing to do by the clock: the script is finished, or a key is still in the
// ring.
int64_t Typist::DeadlineUs() const {
  if (Done() || machine_.Kbd().HasKey()) return INT64_MAX;
  // A key to type, or a wait to begin: at once.
  return waiting_ ? waitUntilUs_ : 0;
}

}  // namespace pc
