#include "handover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bridge {

namespace {

constexpr int kStdin = 0;

// What a descriptor holds, as far as a caller can be on it.
enum class Stream { Closed, Socket, Pipe, Terminal, Other };

Stream KindOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Stream::Closed;
  if (S_ISSOCK(st.st_mode)) return Stream::Socket;
  if (S_ISFIFO(st.st_mode)) return Stream::Pipe;
  if (::isatty(fd)) return Stream::Terminal;
  return Stream::Other;  // a file, /dev/null: nobody is there
}

}  // namespace

std::optional<std::string> CallerLine(const CallerInfo& caller, Framing framing, bool utf8,
                                      std::string& error) {
  // A "local" call from a board of today is a caller on standard input and
  // output (the board runs the door there, or relays a pty): there is no
  // sysop at them.
  const bool standard =
      caller.link == Link::Local || caller.link == Link::Stdio || caller.handle == kStdin;
  const int fd = standard ? kStdin : caller.handle;
  const Stream kind = KindOf(fd);
  if (kind == Stream::Closed || kind == Stream::Other) {
    error = standard ? "standard input is neither a socket, a pipe nor a terminal: no caller is "
                       "on it"
                     : "the handle " + std::to_string(fd) +
                           (kind == Stream::Closed ? " is not an open descriptor"
                                                   : " is neither a socket, a pipe nor a terminal");
    return std::nullopt;
  }
  // A socket or a terminal carries both ways on its one descriptor; pipes
  // are two, standard input and output.
  if (kind == Stream::Pipe && fd != kStdin) {
    error = "the handle " + std::to_string(fd) + " is a pipe, which carries one way only";
    return std::nullopt;
  }
  bool telnet = caller.link == Link::Socket;
  if (framing == Framing::Telnet) telnet = true;
  if (framing == Framing::Raw) telnet = false;
  std::string setting = kind == Stream::Pipe ? "stdio" : "fd:" + std::to_string(fd);
  setting += telnet ? ",telnet" : ",raw";
  if (utf8) setting += ",utf8";
  return setting;
}

}  // namespace bridge
