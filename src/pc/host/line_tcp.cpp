/*
 * Makes TCP connections for a line, either by listening for callers or by connecting out.
 * TcpListenLine gives each accepted descriptor to FdLine through Attach, and FdLine then reads,
 * writes and closes it while the listening socket stays open for the next caller. During the pump
 * a call is answered only while DTR is up and answering_ is set. A DTR rise with no caller
 * connected sets that flag and an answered call clears it, so DTR has to rise again between calls.
 */
#include "pc/host/line_tcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "pc/host/hangup.h"

namespace pc {

namespace {

// The caller owns the returned list and must release it with freeaddrinfo; null means the lookup
// failed.
addrinfo* Resolve(const std::string& host, uint16_t port, bool passive, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (passive) hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    if (error) *error = host + ": " + ::gai_strerror(rc);
    return nullptr;
  }
  return found;
}

// Without this, Nagle's algorithm could hold back small writes such as a single echoed key.
void NoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

// The first address that can be bound wins. The error text may come from an earlier address that
// failed, so success is judged by the descriptor, not by the text.
int TcpListenLine::Listen(const std::string& named, uint16_t port, std::string* error) {
  // Without an address a listening line answers on the loopback only.
  const std::string host = named.empty() ? kLoopback : named;
  addrinfo* found = Resolve(host, port, true, error);
  if (!found) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    // Never blocking: a caller who gives up between the ring and the answer
    // must not hold the machine in accept.
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
      if (error)
        *error =
            "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
      ::close(fd);
      // Back to -1, so that the loop goes on to the next address.
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

// Blocks while connecting and returns a descriptor still in blocking mode; FdLine::Attach is what
// makes one non-blocking.
int ConnectTcp(const std::string& host, uint16_t port, std::string* error) {
  addrinfo* found = Resolve(host, port, false, error);
  if (!found) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      if (error)
        *error =
            "cannot connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd >= 0) NoDelay(fd);
  return fd;
}

TcpListenLine::~TcpListenLine() {
  Drop();
  if (listenFd_ >= 0) ::close(listenFd_);
}

// Asks the socket itself, since a line opened with port 0 learns its real port only after bind. 0
// means the query failed.
uint16_t TcpListenLine::LocalPort() const {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return 0;
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

bool TcpListenLine::Answer() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // Also the ordinary result when nobody is waiting, as the listening socket does not block.
  if (fd < 0) return false;
  NoDelay(fd);
  Attach(fd, fd);
  answering_ = false;
  return true;
}

void TcpListenLine::AnswerFirstCall() {
  while (!Connected() && !HangUpSignalled()) {
    // Answer can fail if the caller left after the wake-up, so the loop waits again. DTR and
    // answering_ are not consulted here.
    if (WaitReadableUnlessHungUp(listenFd_, -1)) Answer();
  }
}

void TcpListenLine::SetModemControl(bool dtr, bool rts) {
  // Must be read before the base class stores the new DTR state.
  const bool raised = dtr && !Dtr();
  FdLine::SetModemControl(dtr, rts);
  if (raised && !Connected()) answering_ = true;
}

// While a program waits for a caller, a ring (a waiting connection) wakes
// the machine and is answered.
int TcpListenLine::PollFd() const {
  if (Connected()) return FdLine::PollFd();
  // With -1 a caller who is not wanted yet stays in the listen queue without waking the machine.
  return answering_ && Dtr() ? listenFd_ : -1;
}

// FdLine::Pump calls this before it flushes and reads, so a new caller is served in the same pump.
void TcpListenLine::Poll(int64_t) {
  if (!Connected() && answering_ && Dtr()) Answer();
}

}  // namespace pc
