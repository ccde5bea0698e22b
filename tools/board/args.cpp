/*
 * Sorts the words of a board command into one directory and its options, and turns option texts
 * into whole numbers. ParseArguments checks each word against the table its caller passes in, and
 * asks Value about the half-built line to catch repeats. A fault ends either parser with no
 * result; ParseArguments also words the message, while ParseNumber leaves that to its caller.
 */
#include "args.h"

#include <charconv>

namespace board {

std::optional<std::string> CommandLine::Value(const std::string& option) const {
  for (const auto& [name, value] : options) {
    if (name == option) return value;
  }
  return std::nullopt;
}

std::optional<CommandLine> ParseArguments(const std::vector<std::string>& args,
                                          const std::map<std::string, bool>& options,
                                          std::string& error) {
  CommandLine line;
  bool haveDir = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      if (haveDir) {
        error = "unexpected argument '" + arg + "'";
        return std::nullopt;
      }
      line.dir = arg;
      haveDir = true;
      continue;
    }
    // Without "=" eq is npos, and substr then yields the whole word.
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const auto known = options.find(name);
    if (known == options.end()) {
      error = "unknown option " + name;
      return std::nullopt;
    }
    if (line.Value(name)) {
      error = name + " given twice";
      return std::nullopt;
    }
    std::string value;
    if (known->second) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        // The next word is the value whatever it looks like: "--node --filler" gives --node the
        // text "--filler".
        value = args[++i];
      } else {
        error = name + " needs a value";
        return std::nullopt;
      }
    } else if (eq != std::string::npos) {
      error = name + " takes no value";
      return std::nullopt;
    }
    // An option that takes no value is kept with an empty text, so test whether Value returned
    // something, not what.
    line.options.emplace_back(name, value);
  }
  if (!haveDir || line.dir.empty()) {
    error = "no board directory given";
    return std::nullopt;
  }
  return line;
}

std::optional<int64_t> ParseNumber(const std::string& text, int64_t min, int64_t max) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  // The sign goes before the prefix: "-0x10" is -16, "0x-10" is refused.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // This bound keeps the cast and the negation from overflowing.
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  const int64_t value =
      negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace board
