// Lines on TCP: a listening socket that answers one caller at a time, or a
// connection made at boot. After a call ends the listening line answers
// only once DTR is raised again, as a program does that waits for the next
// caller: a session never gets a caller it did not start.
#pragma once
#include <string>

#include "pc/host/line_fd.h"

namespace pc {

class TcpListenLine : public FdLine {
 public:
  static constexpr const char* kLoopback = "127.0.0.1";
  TcpListenLine(int listenFd, bool telnet) : FdLine(telnet), listenFd_(listenFd) {}
  ~TcpListenLine() override;
  // Listens on host:port (port 0: any free one; an empty host is the
  // loopback); -1 with a reason on failure.
  static int Listen(const std::string& host, uint16_t port, std::string* error);
  // Waits until the first caller is there, as a board's node waits for a
  // ring, or until a hang-up signal.
  void AnswerFirstCall();
  uint16_t LocalPort() const;

  int PollFd() const override;
  void SetModemControl(bool dtr, bool rts) override;

 protected:
  void Poll(int64_t nowUs) override;

 private:
  bool Answer();
  int listenFd_;
  bool answering_ = true;  // a program waits for a caller
};

// Connects to host:port; -1 with a reason on failure.
int ConnectTcp(const std::string& host, uint16_t port, std::string* error);

// A connection handed over as a descriptor (or standard input and output).
class HandedLine : public FdLine {
 public:
  HandedLine(int readFd, int writeFd, bool own, bool telnet) : FdLine(telnet) {
    Attach(readFd, writeFd, own);
  }
};

}  // namespace pc
