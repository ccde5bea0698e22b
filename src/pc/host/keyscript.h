// Key scripts (DOORPC_KEYS): a typist at the local keyboard. Plain characters
// are typed as they stand (UTF-8, typed as their code page 437 byte); names in
// angle brackets are keys ("<Enter>", "<Shift-Up>", "<Ctrl-X>", "<Lt>" for a
// "<") and "<Wait:N>" pauses N milliseconds of machine time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/keytable.h"

namespace pc {

class Machine;

struct ScriptStep {
  enum class Kind { Key, Wait };
  Kind kind = Kind::Key;
  KeyStroke key;
  uint32_t waitMs = 0;
  friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

struct KeyScript {
  std::vector<ScriptStep> steps;  // up to the first error
  std::string error;              // empty when the whole script was good
};

KeyScript ParseKeyScript(std::string_view text);

// Types a script as a patient person would: a key goes in only when the BIOS
// ring is empty, that is when the program has taken the one before. A wait
// starts once the key before it has been taken.
class Typist {
 public:
  Typist(Machine& machine, std::vector<ScriptStep> steps);
  void Pump();
  int64_t DeadlineUs() const;
  bool Done() const { return next_ == steps_.size(); }

 private:
  Machine& machine_;
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  bool waiting_ = false;
  int64_t waitUntilUs_ = 0;
};

// The typist of a configured script; a bad script is reported once on the
// standard error and typed up to the fault. Null for an empty script.
std::unique_ptr<Typist> MakeTypist(Machine& machine, const std::string& script);

}  // namespace pc
