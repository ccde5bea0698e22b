/*
 * Keys flow one way through a queue: Fill reads the descriptor, the telnet framing strips its
 * commands if there is one, and ReadKey takes from the front what the line and question readers
 * consume. Output goes through Send, which lets the framing escape bytes, and ends in Write, as do
 * the framing's own replies. A failed write or the end of input clears a shared flag that is not
 * set again, and the waiting loops stop on it.
 */
#include "connection.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <optional>

#include "pc/host/cp437.h"

namespace board {

namespace {
constexpr uint8_t kBackspace = 8, kDelete = 127, kCr = 13, kLf = 10;
}

// The other constructor clears own_, so it is set only after that one has run.
Connection::Connection(int fd) : Connection(fd, fd, true) {
  own_ = true;
}

Connection::Connection(int readFd, int writeFd, bool telnet)
    : fd_(readFd), writeFd_(writeFd), own_(false) {
  int type = 0;
  socklen_t typeSize = sizeof type;
  // SO_TYPE can be read only from a socket. A pipe or terminal fails here and is served with
  // write, since send would refuse it.
  socket_ = ::getsockopt(writeFd_, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0;
  if (!telnet) return;
  framing_ = std::make_unique<pc::TelnetFraming>(
      [this](const uint8_t* bytes, size_t size) { Write(bytes, size); },
      [this](uint8_t byte, uint8_t) { keys_.push_back(byte); });
  framing_->Start();
}

void Connection::Write(const uint8_t* bytes, size_t size) {
  while (up_ && size > 0) {
    const ssize_t n =
        socket_ ? ::send(writeFd_, bytes, size, MSG_NOSIGNAL) : ::write(writeFd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // A full buffer on a non-blocking descriptor is no hang-up: wait until it drains, then send
    // the rest.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{writeFd_, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n <= 0) {
      up_ = false;
      return;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

Connection::~Connection() {
  // Only fd_ is closed: an owned connection has the same descriptor for reading and writing.
  if (own_) ::close(fd_);
}

std::string Connection::Peer() const {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) return "?";
  char host[INET6_ADDRSTRLEN] = "?";
  uint16_t port = 0;
  if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
  } else if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

void Connection::Send(const std::string& bytes) {
  if (!framing_) {
    Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return;
  }
  for (char c : bytes) framing_->Send(static_cast<uint8_t>(c));
}

// Makes at most one poll and one read, so it may return with no new key, for instance after a
// timeout or a telnet command. Callers loop on what they wait for.
void Connection::Fill(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) return;
  if (ready <= 0) return;
  uint8_t buffer[512];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n > 0 && framing_) {
    framing_->Receive(buffer, static_cast<size_t>(n));
  } else if (n > 0) {
    // Without telnet the bytes are keys as they stand.
    keys_.insert(keys_.end(), buffer, buffer + n);
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    up_ = false;
  }
}

int Connection::ReadKey() {
  while (up_ && keys_.empty()) Fill(-1);
  // Keys queued before a hang-up are still handed out; -1 comes once they are used up.
  if (keys_.empty()) return -1;
  const uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string Connection::ReadLine(size_t max, bool utf8) {
  std::string line;     // code page 437, as the drop file keeps it
  std::string pending;  // a UTF-8 sequence not yet whole
  pc::Utf8Decoder decoder;
  for (;;) {
    const int key = ReadKey();
    if (key < 0) return "";
    // While a sequence is open, even a byte below 0x80 goes to the decoder, which has to judge
    // whether it breaks the sequence.
    if (utf8 && (key >= 0x80 || decoder.Pending())) {
      char32_t cp = 0;
      const pc::Utf8Decoder::Result got = decoder.Take(static_cast<uint8_t>(key), &cp);
      if (got == pc::Utf8Decoder::Result::Incomplete) {
        pending += static_cast<char>(key);
        continue;
      }
      pending.clear();
      if (got == pc::Utf8Decoder::Result::Malformed) continue;
      // A letter code page 437 lacks is a "?", as the door takes it.
      const std::optional<uint8_t> byte = pc::Cp437FromUnicode(cp);
      // For "é" the bytes C3 A9 give Incomplete, then U+00E9, which is stored as the one byte 0x82
      // and echoed as UTF-8. So max counts letters, not the bytes received.
      const uint8_t stored = byte && *byte >= 0x80 ? *byte : '?';
      if (line.size() < max) {
        line += static_cast<char>(stored);
        std::string echo;
        pc::AppendUtf8(echo, pc::Cp437Glyph(stored));
        Send(echo);
      }
      continue;
    }
    if (key == kCr || key == kLf) {
      // An empty line is not accepted, which also swallows the LF of a CR LF pair left from an
      // earlier line and keeps "" free to mean a hang-up.
      if (line.empty()) continue;
      Send("\r\n");
      return line;
    }
    if (key == kBackspace || key == kDelete) {
      if (!line.empty()) {
        line.pop_back();
        Send("\b \b");
      }
    } else if (key >= ' ' && key != kDelete && line.size() < max) {
      // Above 127 a code page 437 caller types the board's own letters.
      line += static_cast<char>(key);
      Send(std::string(1, static_cast<char>(key)));
    }
  }
}

bool Connection::StillThere() {
  while (up_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    // Input ahead of the end of the stream has to be read before a hang-up can show, so this goes
    // on while reads bring keys.
    const size_t before = keys_.size();
    Fill(0);
    if (keys_.size() == before) break;
  }
  // What the caller typed while the door ended is not an answer to the board.
  keys_.clear();
  return up_;
}

bool Connection::AskYesNo(const std::string& question) {
  Send(question);
  for (;;) {
    const int key = ReadKey();
    if (key == 'y' || key == 'Y') {
      Send("Y\r\n");
      return true;
    }
    if (key < 0 || key == 'n' || key == 'N') {
      if (key >= 0) Send("N\r\n");
      return false;
    }
  }
}

std::string Connection::TerminalType(int waitMs) {
  if (!framing_) return "";
  framing_->AskTerminal();
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (!framing_->Terminal().type.empty() || !up_) return framing_->Terminal().type;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 10.9 s to 12.1 s is 2000 - 800 = 1200 ms. The
    // remainder is worked out anew each round because Fill can return early on other input.
    const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= waitMs) return "";
    Fill(static_cast<int>(waitMs - spent));
  }
}

}  // namespace board
