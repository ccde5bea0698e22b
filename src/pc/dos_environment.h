// The DOS environment made from the host's. A board's DOS keeps a small
// environment (COMMAND.COM /E:1024 is generous), and the program copies it
// into its 12,000-byte heap, so only what DOS itself could hold is kept:
// - the variables DOS programs look for come first: COMSPEC, PATH, PROMPT,
//   PCEXPRESS, TMP, TEMP, then the rest in name order;
// - an entry must be printable ASCII and fit a DOS command line ("SET
//   NAME=value" in 127 characters), or SET could never have made it;
// - all entries together take at most kDosEnvironmentBytes;
// - PATH in host form (/usr/bin:/bin) becomes DOS form (C:\USR\BIN;C:\BIN),
//   so do TMP and TEMP, and COMSPEC names the machine's COMMAND.COM when the
//   host sets none.
// A host program that EXEC runs still gets what was left out.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pc {

class DosPaths;

constexpr size_t kDosEnvironmentBytes = 1024;
constexpr size_t kMaxEnvironmentEntry = 123;  // "SET " and the entry in 127

using EnvironmentList = std::vector<std::pair<std::string, std::string>>;

// comspec: the DOS name of the command interpreter, used when the host has
// no COMSPEC ("" for none).
EnvironmentList EnvironmentForDos(const std::map<std::string, std::string>& host,
                                  const DosPaths& paths, const std::string& comspec);

// The entries of an environment block (NAME=value ... and an empty one), as
// far as a 32 KB block holds them.
EnvironmentList ParseEnvironmentBlock(const std::string& block);

}  // namespace pc
