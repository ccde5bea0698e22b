/*
 * Opens the host side of a serial line from its specification, and hands that opener out together
 * with the two console factories. OpenLine has OpenFdLine choose the line class by kind, then sets
 * the hang-up hold and, where asked, wraps the result for UTF-8. A null line passes straight up,
 * with the reason in the error text where the opening itself failed. Notices for whoever is to
 * call go to standard error, which leaves standard output free to be a line itself.
 */
#include "pc/host/backends.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "pc/host/line_pty.h"
#include "pc/host/line_stdio.h"
#include "pc/host/line_tcp.h"
#include "pc/host/line_tty.h"
#include "pc/host/line_utf8.h"
#include "pc/host/socketconsole.h"
#include "pc/host/terminal.h"

namespace pc {

namespace {

constexpr int kStdin = 0, kStdout = 1;

// None and Idle give null without touching error: there is no line to open, which is not a
// failure.
std::unique_ptr<FdLine> OpenFdLine(const LineSpec& spec, std::string* error) {
  switch (spec.kind) {
    case LineKind::None:
    case LineKind::Idle:
      return nullptr;
    case LineKind::TcpListen: {
      const int fd = TcpListenLine::Listen(spec.host, spec.port, error);
      if (fd < 0) return nullptr;
      auto line = std::make_unique<TcpListenLine>(fd, spec.telnet);
      std::fprintf(stderr, "waiting for a caller on %s:%u\n",
                   spec.host.empty() ? TcpListenLine::kLoopback : spec.host.c_str(),
                   static_cast<unsigned>(line->LocalPort()));
      // The notice is printed first, with the port the line itself reports, so that it is already
      // out should answering have to wait.
      line->AnswerFirstCall();
      return line;
    }
    case LineKind::Tcp: {
      const int fd = ConnectTcp(spec.host, spec.port, error);
      if (fd < 0) return nullptr;
      return std::make_unique<HandedLine>(fd, fd, true, spec.telnet);
    }
    case LineKind::Fd:
      // F_GETFD changes nothing and fails on a descriptor that is not open, so a wrong number is
      // reported here and not at the first read.
      if (::fcntl(spec.fd, F_GETFD) < 0) {
        if (error) *error = "descriptor " + std::to_string(spec.fd) + " is not open";
        return nullptr;
      }
      // A terminal handed over is the board's: raw for the run, then given
      // back as it was.
      if (::isatty(spec.fd)) return std::make_unique<StdioLine>(spec.fd, spec.fd, spec.telnet);
      return std::make_unique<HandedLine>(spec.fd, spec.fd, true, spec.telnet);
    case LineKind::Stdio:
      return std::make_unique<StdioLine>(kStdin, kStdout, spec.telnet);
    case LineKind::Pty: {
      std::unique_ptr<PtyLine> line = PtyLine::Create(spec.path, error);
      if (!line) return nullptr;
      std::fprintf(stderr, "waiting for a caller to open %s\n", spec.path.c_str());
      line->AwaitCaller();
      return line;
    }
    case LineKind::Tty:
      return TtyLine::Open(spec.path, error);
  }
  return nullptr;
}

// The host side of a line, held as long as the clock's speed allows for a
// hang-up, in code page 437 for a caller who speaks UTF-8.
std::unique_ptr<SerialLine> OpenLine(const LineSpec& spec, std::string* error) {
  std::unique_ptr<FdLine> line = OpenFdLine(spec, error);
  if (!line) return nullptr;
  // The hold shrinks as the clock runs faster: a clockSpeed of 4 gives a quarter of kHangUpHoldUs.
  // Zero is taken as 1, which avoids a division by zero. This must come before the wrapping below,
  // which moves line away.
  line->SetHangUpHold(FdLine::kHangUpHoldUs / std::max<uint32_t>(spec.clockSpeed, 1));
  if (spec.utf8) return std::make_unique<Utf8Line>(std::move(line));
  return line;
}

}  // namespace

HostBackends AllHostBackends() {
  return {MakeTerminalConsole, MakeSocketConsole, OpenLine};
}

}  // namespace pc
