// A file of the machine's settings that a sysop names (--settings FILE) for
// the doors the bridge and board serve start: one NAME=value a line, the
// DOORPC_* names and values of the environment, "#" comments and blank
// lines. The file's settings win over the environment's.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace board {

struct SettingsFile {
  // The settings to hand the door, in the file's order.
  std::vector<std::pair<std::string, std::string>> settings;
  // A report for each bad line, "FILE:N: ..." with what was taken instead;
  // the line is then left out, as a bad variable counts as unset.
  std::vector<std::string> reports;
};

// The settings of the file at path; none, with the error, if it cannot be
// read.
std::optional<SettingsFile> ReadSettingsFile(const std::string& path, std::string& error);

// Reads the file and puts its settings into this process's environment for
// the door, writing its reports to standard error; false, with the error,
// if it cannot be read.
bool ApplySettingsFile(const std::string& path, std::string& error);

}  // namespace board
