/*
 * Bytes a test queues wait in order, with their error flags, until Take removes them; input that a
 * low RTS holds back stays queued.
 */
#include "support/line_script.h"

namespace pc {

void ScriptLine::Queue(std::string_view bytes, uint8_t errors) {
  for (char c : bytes) QueueByte(static_cast<uint8_t>(c), errors);
}

void ScriptLine::QueueByte(uint8_t byte, uint8_t errors) {
  queue_.push_back({byte, errors});
}

bool ScriptLine::Pending() const {
  return !queue_.empty() && (rts || !honourRts);
}

bool ScriptLine::Take(uint8_t& byte, uint8_t& errors) {
  if (!Pending()) return false;
  byte = queue_.front().byte;
  errors = queue_.front().errors;
  queue_.pop_front();
  return true;
}

void ScriptLine::SetModemControl(bool newDtr, bool newRts) {
  // Repeating the current levels records nothing, so an entry in changes means DTR or RTS really
  // moved.
  if (newDtr == dtr && newRts == rts) return;
  dtr = newDtr;
  rts = newRts;
  changes.push_back({dtr, rts, sent.size()});
}

}  // namespace pc
