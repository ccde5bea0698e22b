// The host's shell where DOS's command interpreter is asked for: the user's
// own for an interactive session, sh for one command.
#pragma once
#include <string>
#include <vector>

namespace pc {

// The user's shell ($SHELL in environment, NAME=value entries; else
// /bin/sh), interactive and without the start-up files that would set a
// prompt of their own.
std::vector<std::string> InteractiveShell(const std::vector<std::string>& environment);
// sh -c command.
std::vector<std::string> ShellCommand(const std::string& command);

}  // namespace pc
