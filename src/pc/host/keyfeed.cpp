#include "pc/host/keyfeed.h"

#include "pc/keyboard.h"

namespace pc {

void TerminalKeyFeed::Feed(const uint8_t* bytes, size_t count, int64_t nowUs) {
  for (size_t i = 0; i < count; ++i) decoder_.Feed(bytes[i], nowUs, keys_);
  Queue();
}

void TerminalKeyFeed::Expire(int64_t nowUs) {
  decoder_.Expire(nowUs, keys_);
  Queue();
}

void TerminalKeyFeed::Queue() {
  for (const KeyStroke& key : keys_) {
    if (pending_.size() < kMaxPendingKeys) pending_.push_back(key);
  }
  keys_.clear();
}

void TerminalKeyFeed::TypePending() {
  // A terminal hands over a paste, or keys typed while the door was busy, in
  // one read; the door empties its type-ahead after every key it takes. So
  // the keys go into the ring one at a time, as a typist's would.
  if (pending_.empty() || keyboard_.HasKey() || !keyboard_.ProgramWaiting()) return;
  const KeyStroke key = pending_.front();
  pending_.pop_front();
  keyboard_.Push(key.ascii, key.scan, key.shiftBits);
}

int64_t TerminalKeyFeed::DeadlineUs() const {
  // A key waiting for a program that waits for a key: no reason to sleep.
  if (!pending_.empty() && !keyboard_.HasKey() && keyboard_.ProgramWaiting()) return 0;
  return decoder_.DeadlineUs();
}

}  // namespace pc
