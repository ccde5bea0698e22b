// The pieces of a DOORPC_* value.
#pragma once
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

// A number in decimal digits only (no sign, no blanks), at most max.
inline std::optional<uint32_t> ParseDecimal(std::string_view text, uint32_t max) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || at != end || value > max) return std::nullopt;
  return value;
}

}  // namespace pc
