// The command line of one board command: the board directory and options.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace board {

struct CommandLine {
  std::string dir;
  // In the order given; each option at most once.
  std::vector<std::pair<std::string, std::string>> options;
  std::optional<std::string> Value(const std::string& option) const;
};

// options: each known option and whether it takes a value ("--node 3" or
// "--node=3"). On a fault, error says what was wrong.
std::optional<CommandLine> ParseArguments(const std::vector<std::string>& args,
                                          const std::map<std::string, bool>& options,
                                          std::string& error);

// A whole number in decimal, or in hex after "0x", within min..max.
std::optional<int64_t> ParseNumber(const std::string& text, int64_t min, int64_t max);

}  // namespace board
