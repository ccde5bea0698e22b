/*
 * Finds out whether a terminal takes UTF-8, either by asking the caller or by matching the start
 * of its type name, without regard to case.
 */
#include "charset.h"

#include <cctype>
#include <string>

#include "connection.h"

namespace board {

bool AskUtf8(Connection& c) {
  return c.AskYesNo("\r\nDo you see an e with an accent here: \xC3\xA9 (Y/N)? ");
}

TypeCharset CharsetOfTerminalType(std::string_view type) {
  std::string name;
  // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
  // allow.
  for (const char ch : type)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const auto starts = [&](std::string_view prefix) { return name.starts_with(prefix); };
  for (const char* prefix : {"ansi", "pcansi", "syncterm", "cp437", "ibmpc", "avatar"}) {
    if (starts(prefix)) return TypeCharset::Cp437;
  }
  // Matching prefixes covers variants: "XTERM-256color" becomes "xterm-256color" and gives Utf8,
  // while an empty type matches nothing and gives Unknown.
  for (const char* prefix : {"xterm", "rxvt", "screen", "tmux", "putty", "gnome", "konsole",
                             "alacritty", "kitty", "foot", "wezterm", "vte", "linux"}) {
    if (starts(prefix)) return TypeCharset::Utf8;
  }
  return TypeCharset::Unknown;
}

}  // namespace board
