// The door's command-line switches, read in two passes around the reading
// of the host files: the first takes what the host files' names need or what
// acts at once (help, quiet mode, direct screen writes, the node), the second
// what overrides the drop file.
#pragma once
#include <cstdint>
#include <optional>

#include "rtl/pstring.h"

namespace door {

// CommandLineError's numbers, which are also the exit codes.
namespace SwitchError {
constexpr uint8_t NotASwitch = 1;
constexpr uint8_t BadNode = 2;
}  // namespace SwitchError

// Reads parameters 1 to the last of the program's command line.
void ParseCommandLine();
// The help screen on the local console, then the end with exit code 0.
[[noreturn]] void ShowSwitchHelp();
// The error report on the local console, then the end with the number as
// exit code.
[[noreturn]] void CommandLineError(uint8_t number, const rtl::PString& extra);

// The switch letter of an argument, upper-cased: none when it is shorter
// than two characters or begins with neither "-" nor "/".
std::optional<uint8_t> SwitchLetter(const rtl::PString& argument);
// The node of a "-N:x" argument: none when it is longer than four
// characters; a fourth character that is not a digit, or none, gives 0.
std::optional<uint8_t> NodeOf(const rtl::PString& argument);

}  // namespace door
