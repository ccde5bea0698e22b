// A caller's connection as the board uses it between doors, and the bridge
// before the door: over telnet the options a client expects (the board
// echoes, no go-aheads, binary), text out and keys in, waiting in poll(2) so
// that the board idles between keys. Plain bytes on a line that is not
// telnet.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "pc/host/telnet.h"

namespace board {

class Connection {
 public:
  // Takes the connected telnet socket over (it is closed with the
  // connection).
  explicit Connection(int fd);
  // The caller on descriptors that stay open after the connection, for the
  // door that takes them next.
  Connection(int readFd, int writeFd, bool telnet);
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
  // Y or N from the caller, echoed; false also when the caller hangs up.
  bool AskYesNo(const std::string& question);
  // The terminal type a telnet caller names when asked, waited for at most
  // waitMs; empty when it names none.
  std::string TerminalType(int waitMs);

 private:
  void Fill(int timeoutMs);

  void Write(const uint8_t* bytes, size_t size);

  int fd_, writeFd_;
  bool own_ = true;
  bool socket_ = false;  // written with send, so a closed peer is an error, not a signal
  bool up_ = true;
  std::unique_ptr<pc::TelnetFraming> framing_;
  std::deque<uint8_t> keys_;
};

}  // namespace board
