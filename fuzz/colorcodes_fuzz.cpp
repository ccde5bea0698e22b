// Fuzz target for the colour codes. The first byte picks the passes and
// whether ANSI is on; the rest is the text (cut at 255). Checked: a result
// never passes 255 characters; with ANSI off a code only disappears, so the
// result is the text with some characters left out; the same text gives the
// same result twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/colorcodes.h"
#include "door/core.h"
#include "door/options.h"

namespace {

bool IsSubsequence(std::string_view part, std::string_view whole) {
  size_t at = 0;
  for (char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

rtl::PString Translate(uint8_t setup, const rtl::PString& text) {
  rtl::PString s = text;
  if (setup & 1) door::TranslatePipeCodes(s);
  if (setup & 2) door::TranslateColorCodes(s);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  door::StartDoorRun();
  door::StartDoorCore();
  // Prompt colours that look like codes themselves must not be scanned again.
  door::SetPromptColor(1, "|07@X07");
  door::SetPromptColor(2, "@X1F");
  const uint8_t setup = data[0];
  door::Options().Ansi = setup & 4;
  const rtl::PString text(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const rtl::PString once = Translate(setup, text);
  if (once.Length() > rtl::PString::kMax) std::abort();
  if (!door::Options().Ansi && !IsSubsequence(once.View(), text.View())) std::abort();
  if (!(Translate(setup, text) == once)) std::abort();
  return 0;
}
