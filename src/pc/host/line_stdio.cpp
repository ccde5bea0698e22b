#include "pc/host/line_stdio.h"

#include <unistd.h>

namespace pc {

StdioLine::StdioLine(int readFd, int writeFd, bool telnet) : FdLine(telnet), terminalFd_(readFd) {
  if (::isatty(terminalFd_) && ::tcgetattr(terminalFd_, &saved_) == 0) {
    termios raw = saved_;
    ::cfmakeraw(&raw);
    restore_ = ::tcsetattr(terminalFd_, TCSANOW, &raw) == 0;
  }
  Attach(readFd, writeFd, false);
}

StdioLine::~StdioLine() {
  // The last output goes out as the door sent it, before the terminal's own
  // translations are back.
  Drop();
  if (restore_) ::tcsetattr(terminalFd_, TCSADRAIN, &saved_);
}

}  // namespace pc
