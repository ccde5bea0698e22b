// Fuzz target for the terminal key decoder. The first byte is a cut; the rest
// is what the terminal sent. Checked: every key decoded is one the PC keyboard
// gives; a pause shorter than the ESC delay at the cut changes nothing; once
// the delay has passed the decoder has nothing pending but at most the Ctrl-S
// Shift prefix: a plain letter after it is that letter, or that letter with
// Shift where a Ctrl-S was sent, and a second letter is the letter alone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/host/termkeys.h"
#include "pckeys.h"

namespace {

using pc::KeyStroke;
using pc::TerminalKeyDecoder;

constexpr uint8_t kCtrlS = 0x13;

void Check(bool ok) {
  if (!ok) std::abort();
}

// Feeds bytes [0, cut) at time 0 and the rest just before the delay would end,
// then lets the delay pass.
std::vector<KeyStroke> Decode(const uint8_t* bytes, size_t size, size_t cut) {
  TerminalKeyDecoder decoder;
  std::vector<KeyStroke> keys;
  const int64_t late = TerminalKeyDecoder::kEscDelayUs - 1;
  for (size_t i = 0; i < size; ++i) {
    if (i == cut) decoder.Expire(late, keys);
    decoder.Feed(bytes[i], i < cut ? 0 : late, keys);
  }
  const int64_t end = decoder.DeadlineUs();
  if (end != INT64_MAX) {
    Check(end > late);
    decoder.Expire(end - 1, keys);
    Check(decoder.DeadlineUs() == end);
    decoder.Expire(end, keys);
  }
  Check(decoder.DeadlineUs() == INT64_MAX);

  std::vector<KeyStroke> after;
  const int64_t now = end == INT64_MAX ? late : end;
  decoder.Feed('a', now, after);
  decoder.Feed('a', now, after);
  const bool ctrlSSent = std::find(bytes, bytes + size, kCtrlS) != bytes + size;
  Check(after.size() == 2 && after[1] == pc::KeyForByte('a'));
  Check(after[0] == pc::KeyForByte('a') ||
        (ctrlSSent && after[0] == pc::NamedKey("A", pc::Modifier::Shift)));
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* bytes = data + 1;
  const size_t length = size - 1;
  const std::vector<KeyStroke> whole = Decode(bytes, length, length);
  for (const KeyStroke& key : whole) Check(fuzz::IsPcKey(key));
  Check(Decode(bytes, length, data[0] % (length + 1)) == whole);
  return 0;
}
