// One caller of "board serve", on one node: the greeting, the drop file, the
// door run with the caller's connection as the node's COM1, and the offer to
// run the door again while the line is up.
#pragma once
#include <string>

namespace board {

struct ServeSettings {
  std::string dir;     // the board directory on the host
  std::string dosDir;  // its DOS name, for PCEXPRESS
  std::string boardName;
  std::string door;  // the door program
  bool fossil = false;
  // The caller's terminal speaks UTF-8: always, never, or as the caller says.
  enum class Charset { Cp437, Utf8, Ask } charset = Charset::Cp437;
  int minutes = 60;          // the time allowance of a call
  std::string consoleGroup;  // its members may attach to the nodes' consoles too
};

// Serves the caller on the socket until the caller or the door hangs up, or
// the caller leaves; the socket is closed at the end.
void RunSession(const ServeSettings& settings, int node, int fd);

// The date and time, "board: " and the text, as one line on the standard error.
void Log(const std::string& text);
// Log of "node N: " and the text.
void LogNode(int node, const std::string& text);

}  // namespace board
