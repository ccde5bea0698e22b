// What the door and the sysop's console program (tools/console) say to each
// other on a node's console socket: messages of a type byte, a length of
// four bytes (least significant first) and that many bytes. The door sends
// the screen (all of it, then the cells that changed) and the bell; the
// console sends the bytes the sysop's terminal typed, which the door decodes
// as the terminal console does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host/screenshadow.h"

namespace pc::wire {

enum class Type : uint8_t {
  // from the console
  Hello = 'H',  // the role asked for (one byte); a keyboard's hello may carry a terminal
  Keys = 'K',   // bytes as the sysop's terminal sent them
  // from the door
  Welcome = 'W',     // the role given (one byte)
  Refused = 'R',     // why, as text; the door then hangs up
  Status = 'T',      // the answer to a status query, as text
  Screen = 'S',      // the whole screen
  Cells = 'C',       // the cursor and the cells that changed
  Bell = 'B',        // the PC speaker sounded
  ShellStart = 'A',  // a program runs on the terminal the console handed over
  ShellEnd = 'E',    // it has ended: the screen follows again
};

enum class Role : uint8_t {
  Keyboard = 'K',  // watches and types
  Watch = 'W',     // watches only
  Status = '?',    // asks how the node stands and goes
};

// A message longer than this is no message of ours: the peer is dropped.
constexpr size_t kMaxMessage = 1 << 16;

void Append(std::string& out, Type type, std::string_view payload = {});
void AppendScreen(std::string& out, const ScreenFrame& frame);
void AppendCells(std::string& out, const ScreenFrame& frame, const std::vector<int>& cells);
// Take a Screen or Cells message into frame; false for one that does not fit
// (a Cells message before any Screen among them).
bool ApplyScreen(std::string_view payload, ScreenFrame& frame);
bool ApplyCells(std::string_view payload, ScreenFrame& frame);

// Cuts the byte stream into messages, whatever pieces it arrives in.
class Reader {
 public:
  void Feed(const char* bytes, size_t count);
  // The next whole message, if one has arrived.
  bool Next(Type& type, std::string& payload);
  // A message too long came: nothing more is read.
  bool Broken() const { return broken_; }

 private:
  std::string buffer_;
  size_t start_ = 0;
  bool broken_ = false;
};

}  // namespace pc::wire
