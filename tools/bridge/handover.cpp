#include "handover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bridge {

namespace {

constexpr int kStdin = 0, kStdout = 1;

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

std::string HandOver::Setting(bool utf8) const {
  std::string setting = readFd == writeFd ? "fd:" + std::to_string(readFd) : "stdio";
  setting += telnet ? ",telnet" : ",raw";
  if (utf8) setting += ",utf8";
  return setting;
}

std::optional<HandOver> CallerLine(const CallerInfo& caller, Framing framing, std::string& error) {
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
  HandOver handOver;
  handOver.readFd = fd;
  handOver.writeFd = kind == Stream::Pipe ? kStdout : fd;
  handOver.terminal = kind == Stream::Terminal;
  handOver.telnet = caller.link == Link::Socket;
  if (framing == Framing::Telnet) handOver.telnet = true;
  if (framing == Framing::Raw) handOver.telnet = false;
  return handOver;
}

}  // namespace bridge
