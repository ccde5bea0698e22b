#include "rtl/environ.h"

#include <string>

#include "pc/abi/psp.h"
#include "pc/cpu.h"
#include "rtl/system.h"

namespace rtl {

std::vector<std::string> EnvStrings() {
  const uint16_t env = pc::PeekW(System().prefixSeg, pc::Psp::EnvironmentSegment);
  std::vector<std::string> entries;
  // Entries NAME=value, each ending in a zero byte; an empty one ends the list.
  uint32_t at = 0;
  // The bound on the offset ends the walk even if no empty entry comes.
  while (at < pc::kMaxEnvironmentVariables) {
    std::string entry;
    for (uint8_t c;
         at < pc::kMaxEnvironmentVariables && (c = pc::Peek(env, static_cast<uint16_t>(at))) != 0;
         ++at) {
      entry += static_cast<char>(c);
    }
    ++at;
    if (entry.empty()) break;
    entries.push_back(std::move(entry));
  }
  return entries;
}

PString GetEnv(const PString& name) {
  for (const std::string& entry : EnvStrings()) {
    const size_t eq = entry.find('=');
    // The whole part before the first '=' must match, case included: PATH does not find PATHEXT.
    // Further '=' signs belong to the value.
    if (eq != std::string::npos && entry.compare(0, eq, name.View()) == 0) {
      return PString(std::string_view(entry).substr(eq + 1));
    }
  }
  return PString();
}

}  // namespace rtl
