// A line on host file descriptors: a socket, a pipe pair, a pty master. The
// carrier is "connected"; a DTR drop held as long as a modem takes to hang up
// ends the connection; CTS and DSR are up while connected, CTS dropping while
// the host falls behind with our output. The caller is held (RTS/CTS) while
// RTS is low. Optionally telnet-framed.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "pc/host/telnet.h"
#include "pc/uart.h"

namespace pc {

class FdLine : public SerialLine {
 public:
  // DTR low for this long is a hang-up (a modem answers DTR within tens of
  // ms): shorter, a brief drop that a modem would ride out hangs up on the
  // caller.
  static constexpr int64_t kHangUpHoldUs = 200000;
  // Bytes read ahead of the UART: past them a caller's flood waits in the
  // socket, where the host's flow control holds the caller back, instead of
  // growing in the door's memory.
  static constexpr size_t kInputLimit = 4096;
  static constexpr size_t kFlushAt = 16384;       // output written out at once
  static constexpr size_t kBacklogHigh = 262144;  // CTS drops above
  static constexpr size_t kBacklogLow = 65536;    // and comes back below

  explicit FdLine(bool telnet);
  ~FdLine() override;

  bool Take(uint8_t& byte, uint8_t& errors) override;
  bool Pending() const override;
  void Transmit(uint8_t byte) override;
  void SetBreak(bool on) override;
  void SetModemControl(bool dtr, bool rts) override;
  uint8_t ModemLines() const override;
  int PollFd() const override;
  int64_t DeadlineUs() const override;
  void Pump(int64_t nowUs) override;
  void Flush() override;
  CallerTerminal Terminal() const override;

  bool Connected() const { return readFd_ >= 0; }
  // How long DTR must stay low to hang up, in machine time.
  void SetHangUpHold(int64_t us) { hangUpHoldUs_ = us; }

 protected:
  // Starts using a connection (the fds are owned and closed by Drop unless
  // ownFds is false, as for standard input and output, whose file status
  // flags are then put back as they were).
  void Attach(int readFd, int writeFd, bool ownFds = true);
  // The connection is gone: the carrier falls. With flush, what the door sent
  // last is handed over first (for a while); a hang-up signal does not wait.
  void Drop(bool flush = true);
  // DTR held low: by default the connection ends, for every process that
  // holds the socket (a board that handed it over sees the caller gone).
  virtual void HangUp();
  // Called at each host pump, for backends that wait for callers.
  virtual void Poll(int64_t nowUs) { (void)nowUs; }
  bool Dtr() const { return dtr_; }

 private:
  struct Item {
    uint8_t byte, errors;
  };
  void Received(uint8_t byte, uint8_t errors) { input_.push_back({byte, errors}); }
  void Queue(const uint8_t* bytes, size_t size);
  // The characters the UART sent since the last host pump go through the
  // telnet framing together.
  void FrameOut();
  void ReadHost();
  // Writes what the host takes now; false when the connection failed.
  bool WriteOut();

  bool telnet_;
  std::unique_ptr<TelnetFraming> framing_;
  CallerTerminal lastTerminal_;  // of the connection that ended last
  int readFd_ = -1, writeFd_ = -1;
  bool ownFds_ = true;
  int savedReadFlags_ = -1, savedWriteFlags_ = -1;  // of fds that are not ours
  bool socket_ = false;  // written with send, so a closed peer is an error, not a signal
  std::deque<Item> input_;
  std::vector<uint8_t> unframed_;  // sent by the UART, not yet through the framing
  std::vector<uint8_t> framingBatch_;
  std::vector<uint8_t> output_;
  size_t outputStart_ = 0;
  bool backlogged_ = false;
  bool dtr_ = false, rts_ = false;
  int64_t dtrLowSinceUs_ = -1;  // -1: DTR is up (or nothing to hang up)
  int64_t hangUpHoldUs_ = kHangUpHoldUs;
  int64_t nowUs_ = 0;
};

}  // namespace pc
