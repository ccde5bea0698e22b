// What a caller's terminal said of itself over the line: its type and its
// window size (telnet TTYPE and NAWS). Empty and 0 for what it never said.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/abi/host_query.h"

namespace pc {

struct CallerTerminal {
  // The longest type name kept, as telnet's terminal types are named.
  static constexpr size_t kTypeMax = host_query::kTypeSize - 1;
  std::string type;  // printable ASCII without blanks, at most kTypeMax
  uint16_t width = 0, height = 0;
  bool Known() const { return !type.empty() || width != 0 || height != 0; }
};

}  // namespace pc
