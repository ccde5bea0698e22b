// A line on a real serial device: its speed and format follow the UART's,
// DTR, RTS and break reach the device, its CTS, DSR, RI and DCD come back,
// and parity, framing and break conditions arrive as line errors.
#pragma once
#include <string>

#include "pc/host/line_fd.h"

namespace pc {

class TtyLine : public FdLine {
 public:
  static std::unique_ptr<TtyLine> Open(const std::string& device, std::string* error);

  bool Take(uint8_t& byte, uint8_t& errors) override;
  void SetBreak(bool on) override;
  void SetModemControl(bool dtr, bool rts) override;
  void SetFormat(uint32_t baud, uint8_t lineControl) override;
  uint8_t ModemLines() const override;
  int64_t DeadlineUs() const override;

 protected:
  void Poll(int64_t nowUs) override;
  void HangUp() override {}  // the device's own DTR tells the modem

 private:
  explicit TtyLine(int fd) : FdLine(false), fd_(fd) { Attach(fd, fd); }
  static constexpr int64_t kModemPollUs = 10000;
  int fd_;
  uint8_t lines_ = 0;
  bool ioctlLines_ = true;  // the device answers modem-line requests
  int marked_ = 0;          // bytes of a parity-marked sequence seen (0xFF 0x00 x)
  int64_t lastUs_ = 0;
};

}  // namespace pc
