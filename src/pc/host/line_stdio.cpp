#include "pc/host/line_stdio.h"

#include <unistd.h>

namespace pc {

namespace {
constexpr int kStdin = 0, kStdout = 1;
}

StdioLine::StdioLine(bool telnet) : FdLine(telnet) {
  if (::isatty(kStdin) && ::tcgetattr(kStdin, &saved_) == 0) {
    termios raw = saved_;
    ::cfmakeraw(&raw);
    restore_ = ::tcsetattr(kStdin, TCSANOW, &raw) == 0;
  }
  Attach(kStdin, kStdout, false);
}

StdioLine::~StdioLine() {
  // The last output goes out as the door sent it, before the terminal's own
  // translations are back.
  Drop();
  if (restore_) ::tcsetattr(kStdin, TCSADRAIN, &saved_);
}

}  // namespace pc
