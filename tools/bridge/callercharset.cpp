#include "callercharset.h"

#include <termios.h>

#include <cstdlib>
#include <string>

#include "charset.h"
#include "connection.h"

namespace bridge {

namespace {

// A telnet caller names its terminal at once when it can; one that never
// says is asked after this long.
constexpr int kTypeWaitMs = 1500;

// A terminal handed over takes a key without Enter and echoes nothing while
// the caller is asked, and is given back as it was for the door.
class RawWhileAsking {
 public:
  explicit RawWhileAsking(const HandOver& caller) : fd_(caller.readFd) {
    if (!caller.terminal || ::tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    ::cfmakeraw(&raw);
    restore_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawWhileAsking() {
    if (restore_) ::tcsetattr(fd_, TCSADRAIN, &saved_);
  }
  RawWhileAsking(const RawWhileAsking&) = delete;
  RawWhileAsking& operator=(const RawWhileAsking&) = delete;

 private:
  int fd_;
  bool restore_ = false;
  termios saved_{};
};

}  // namespace

bool CallerSpeaksUtf8(const HandOver& caller, bool byType) {
  RawWhileAsking raw(caller);
  board::Connection c(caller.readFd, caller.writeFd, caller.telnet);
  if (byType) {
    const char* term = std::getenv("TERM");
    const std::string type = caller.telnet             ? c.TerminalType(kTypeWaitMs)
                             : caller.terminal && term ? term
                                                       : "";
    switch (board::CharsetOfTerminalType(type)) {
      case board::TypeCharset::Utf8:
        return true;
      case board::TypeCharset::Cp437:
        return false;
      case board::TypeCharset::Unknown:
        break;
    }
  }
  return board::AskUtf8(c);
}

}  // namespace bridge
