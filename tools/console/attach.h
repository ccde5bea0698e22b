// The sysop's terminal attached to a node's console: the node's screen drawn
// as it changes, the sysop's keys sent as the terminal types them, and a
// program the node runs on the console (the sysop's DOS shell) on a
// pseudo-terminal of the console's own, relayed to the sysop's terminal.
#pragma once
#include <string>

namespace console {

// The key that detaches, which neither a terminal nor the door takes for
// itself: Ctrl-].
constexpr unsigned char kDetachKey = 0x1D;
constexpr const char* kDetachKeyName = "Ctrl-]";

enum class Ended { Detached, NodeEnded, Refused, Failed };

struct Attachment {
  std::string path;
  bool watch = false;  // read-only
};

// Runs until the sysop detaches or the node ends; what went wrong or what
// the node said goes to standard error.
Ended Attach(const Attachment& attachment);

}  // namespace console
