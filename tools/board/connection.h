// A caller's telnet connection as the board uses it between doors: the
// options a client expects (the board echoes, no go-aheads, binary), text out
// and keys in, waiting in poll(2) so that the board idles between keys.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "pc/host/telnet.h"

namespace board {

class Connection {
 public:
  // Takes the connected socket over (it is closed with the connection).
  explicit Connection(int fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int Fd() const { return fd_; }
  bool Up() const { return up_; }
  // The peer's address, "host:port".
  std::string Peer() const;

  void Send(const std::string& bytes);
  // The next key, or -1 once the caller has hung up.
  int ReadKey();
  // A line of printable characters in code page 437 (at most max), echoed as
  // typed, with Backspace; a UTF-8 caller's letters are taken from UTF-8.
  // Empty when the caller hung up.
  std::string ReadLine(size_t max, bool utf8);
  // Looks at the socket without waiting: false once the caller is gone.
  bool StillThere();

 private:
  void Fill(int timeoutMs);

  int fd_;
  bool up_ = true;
  std::unique_ptr<pc::TelnetFraming> framing_;
  std::deque<uint8_t> keys_;
};

}  // namespace board
