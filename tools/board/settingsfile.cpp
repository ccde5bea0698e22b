/*
 * Turns a settings file into name and value pairs and puts them into the process environment.
 * ReadSettingsFile splits the bytes into lines and sorts each into settings or reports, leaving
 * the environment alone; ApplySettingsFile calls it, prints the reports and sets the variables.
 * Only an unreadable file fails: bad lines are reported and the rest still apply.
 */
#include "settingsfile.h"

#include <cstdlib>
#include <iostream>
#include <map>

#include "boardfiles.h"
#include "pc/config.h"
#include "pc/host/hostoutput.h"
#include "text.h"

namespace board {

namespace {

constexpr const char* kPrefix = "DOORPC_";

bool Blank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

std::optional<SettingsFile> ReadSettingsFile(const std::string& path, std::string& error) {
  const std::optional<std::string> bytes = ReadHostFile(path);
  if (!bytes) {
    error = "cannot read the settings file " + path;
    return std::nullopt;
  }
  SettingsFile file;
  size_t number = 0;
  for (size_t pos = 0; pos < bytes->size(); ++number) {
    size_t end = bytes->find('\n', pos);
    if (end == std::string::npos) end = bytes->size();
    std::string line = bytes->substr(pos, end - pos);
    // For a last line without LF, end is the file's size, so this steps past it and ends the loop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path + ":" + std::to_string(number + 1) + ": ";
    // Blank must come first: on a blank line the search gives npos, which is no index.
    if (Blank(line) || line[line.find_first_not_of(" \t")] == '#') continue;
    const size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    if (eq == std::string::npos || !name.starts_with(kPrefix)) {
      file.reports.push_back(where +
                             pc::LogText(ToCp437(line).value_or(line), pc::HostLocaleIsUtf8()) +
                             ": expected DOORPC_NAME=value; ignored");
      continue;
    }
    // Checked as the door checks the variable, so that it is reported here
    // with its line, and the door never sees a bad one.
    pc::MachineConfig scratch;
    const std::vector<std::string> bad =
        pc::ReadSettings({{name, line.substr(eq + 1)}}, false, scratch);
    if (!bad.empty()) {
      for (const std::string& report : bad) file.reports.push_back(where + report);
      continue;
    }
    file.settings.emplace_back(name, line.substr(eq + 1));
  }
  return file;
}

bool ApplySettingsFile(const std::string& path, std::string& error) {
  const std::optional<SettingsFile> file = ReadSettingsFile(path, error);
  if (!file) return false;
  for (const std::string& report : file->reports) std::cerr << report << "\n";
  // The 1 overwrites an existing value, so of two lines with the same name the later wins.
  for (const auto& [name, value] : file->settings) ::setenv(name.c_str(), value.c_str(), 1);
  return true;
}

}  // namespace board
