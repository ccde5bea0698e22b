/*
 * Builds the DOS environment from the host's and parses a block back into a list.
 * EnvironmentForDos puts paths into DOS form first, then orders the variables, and only then
 * applies the size limits, so the limits count the converted text and the leading names get the
 * room first.
 */
#include "pc/dos_environment.h"

#include <algorithm>

#include "pc/dos_paths.h"

namespace pc {

namespace {

constexpr const char* kFirst[] = {"COMSPEC", "PATH", "PROMPT", "PCEXPRESS", "TMP", "TEMP"};

bool Printable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// /usr/bin:/bin -> C:\USR\BIN;C:\BIN, as far as the entry can hold; a
// directory no drive holds is left out. A DOS-form PATH stays as it is.
std::string DosPath(const std::string& host, const DosPaths& paths) {
  if (host.empty() || host[0] != '/') return host;
  std::string out;
  size_t pos = 0;
  while (pos <= host.size()) {
    size_t colon = host.find(':', pos);
    if (colon == std::string::npos) colon = host.size();
    const std::string dos = paths.DosFormOf(host.substr(pos, colon - pos));
    // With 100 characters in out, a directory of up to 17 still fits: 5 + 100 + 1 + 17 = 123. One
    // that is too long is skipped, and a shorter one after it can still go in.
    if (!dos.empty() &&
        std::string("PATH=").size() + out.size() + 1 + dos.size() <= kMaxEnvironmentEntry) {
      if (!out.empty()) out += ';';
      out += dos;
    }
    pos = colon + 1;
  }
  return out;
}

}  // namespace

EnvironmentList EnvironmentForDos(const std::map<std::string, std::string>& host,
                                  const DosPaths& paths, const std::string& comspec) {
  std::map<std::string, std::string> wanted = host;
  if (!wanted.count("COMSPEC") && !comspec.empty()) wanted["COMSPEC"] = comspec;
  if (auto path = wanted.find("PATH"); path != wanted.end()) {
    path->second = DosPath(path->second, paths);
  }
  for (const char* name : {"TMP", "TEMP"}) {
    auto dir = wanted.find(name);
    if (dir != wanted.end() && !dir->second.empty() && dir->second[0] == '/') {
      // A directory that no drive holds becomes empty, and the filter below then drops the
      // variable.
      dir->second = paths.DosFormOf(dir->second);
    }
  }
  EnvironmentList ordered;
  for (const char* name : kFirst) {
    if (auto it = wanted.find(name); it != wanted.end()) {
      ordered.emplace_back(*it);
      // Erased once copied, so that the insert of the rest does not list it twice.
      wanted.erase(it);
    }
  }
  ordered.insert(ordered.end(), wanted.begin(), wanted.end());

  EnvironmentList kept;
  size_t bytes = 0;
  for (auto& [name, value] : ordered) {
    const size_t entry = name.size() + 1 + value.size();
    if (Printable(name) && Printable(value) && !value.empty() && entry <= kMaxEnvironmentEntry &&
        bytes + entry + 1 <= kDosEnvironmentBytes) {
      kept.emplace_back(name, value);
      bytes += entry + 1;
    }
  }
  return kept;
}

EnvironmentList ParseEnvironmentBlock(const std::string& block) {
  EnvironmentList list;
  size_t pos = 0;
  while (pos < block.size()) {
    const size_t end = block.find('\0', pos);
    // An empty entry closes the variables, so what follows it, such as the program path Exec
    // appends, is not read. An entry without its closing zero is dropped.
    if (end == std::string::npos || end == pos) break;
    const std::string entry = block.substr(pos, end - pos);
    const size_t eq = entry.find('=');
    // Splits at the first equals sign: A=B=C gives A the value B=C.
    if (eq != std::string::npos) list.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    pos = end + 1;
  }
  return list;
}

}  // namespace pc
