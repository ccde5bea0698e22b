#include "pc/host/hostshell.h"

#include <string_view>

namespace pc {

namespace {
constexpr std::string_view kShellVariable = "SHELL=";
constexpr const char* kSystemShell = "/bin/sh";
}  // namespace

std::vector<std::string> InteractiveShell(const std::vector<std::string>& environment) {
  std::string shell = kSystemShell;
  for (const std::string& entry : environment) {
    if (entry.starts_with(kShellVariable) && entry.size() > kShellVariable.size()) {
      shell = entry.substr(kShellVariable.size());
    }
  }
  std::vector<std::string> argv = {shell};
  // bash's rc file would put its own prompt over the one made from DOS's.
  if (shell.ends_with("bash")) argv.push_back("--norc");
  argv.push_back("-i");
  return argv;
}

std::vector<std::string> ShellCommand(const std::string& command) {
  return {kSystemShell, "-c", command};
}

}  // namespace pc
