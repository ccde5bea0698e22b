// The keys of a terminal typed at the machine's keyboard: the bytes the
// terminal sends are decoded (termkeys.h) and wait here, each typed into the
// BIOS ring once the program has looked for a key and found none. The
// terminal console and the sysop's socket console both type this way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/host/termkeys.h"

namespace pc {

class Keyboard;

class TerminalKeyFeed {
 public:
  // Keys read ahead of the program beyond this are lost, as in a full ring.
  static constexpr size_t kMaxPendingKeys = 4096;

  explicit TerminalKeyFeed(Keyboard& keyboard) : keyboard_(keyboard) {}
  void Feed(const uint8_t* bytes, size_t count, int64_t nowUs);
  // Ends a lone ESC whose delay has passed.
  void Expire(int64_t nowUs);
  // Types the next key if the program waits for one with an empty ring.
  void TypePending();
  // When the feed next needs a look: 0 when a key waits for a program that
  // waits for a key, the ESC delay's end, or INT64_MAX.
  int64_t DeadlineUs() const;

 private:
  void Queue();

  Keyboard& keyboard_;
  TerminalKeyDecoder decoder_;
  std::vector<KeyStroke> keys_;
  std::deque<KeyStroke> pending_;  // decoded, not yet typed
};

}  // namespace pc
