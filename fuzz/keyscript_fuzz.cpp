// Fuzz target for key scripts. The first byte is a cut; the rest is a script.
// Checked: every key is one the PC keyboard gives and no wait is longer than
// a day; a bad script is typed up to the character its error names, which is
// the script before it, parsed alone, without an error; two good halves make
// a good whole with the steps of both.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/host/keyscript.h"
#include "pckeys.h"

namespace {

constexpr uint32_t kDayMs = 24u * 3600u * 1000u;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The offset of the character an error names ("... at character N; ...").
size_t ErrorOffset(const std::string& error) {
  constexpr std::string_view marker = " at character ";
  const size_t at = error.rfind(marker);
  Check(at != std::string::npos);
  return std::stoul(error.substr(at + marker.size())) - 1;
}

pc::KeyScript Parse(std::string_view text) {
  pc::KeyScript script = pc::ParseKeyScript(text);
  for (const pc::ScriptStep& step : script.steps) {
    if (step.kind == pc::ScriptStep::Kind::Key) Check(fuzz::IsPcKey(step.key));
    if (step.kind == pc::ScriptStep::Kind::Wait) Check(step.waitMs <= kDayMs);
  }
  if (!script.error.empty()) {
    const size_t offset = ErrorOffset(script.error);
    Check(offset < text.size());
    const pc::KeyScript before = pc::ParseKeyScript(text.substr(0, offset));
    Check(before.error.empty() && before.steps == script.steps);
  }
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const pc::KeyScript whole = Parse(text);
  const size_t cut = data[0] % (text.size() + 1);
  const pc::KeyScript head = Parse(text.substr(0, cut));
  const pc::KeyScript tail = Parse(text.substr(cut));
  if (head.error.empty() && tail.error.empty()) {
    Check(whole.error.empty());
    auto steps = head.steps;
    steps.insert(steps.end(), tail.steps.begin(), tail.steps.end());
    Check(whole.steps == steps);
  }
  return 0;
}
