/*
 * Runs a serial device in raw mode and translates between its driver and the UART's registers.
 * Open sets the modes that the rest relies on: the driver marks a bad byte inside the data, and
 * Take turns the marks back into error flags. A change of the modem inputs does not make the
 * descriptor readable, so Poll samples them into a cache, DeadlineUs asks to be woken for the next
 * sample, and ModemLines answers from the cache.
 */
#include "pc/host/line_tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace pc {

namespace {
// Picks the nearest rate in the table. On a tie the strict < keeps the slower one: 14400 is 4800
// away from both 9600 and 19200 and gives B9600. A baud of 0 gives B50, not B0, which would drop
// the modem lines.
speed_t SpeedOf(uint32_t baud) {
  static constexpr std::pair<uint32_t, speed_t> kSpeeds[] = {
      {50, B50},       {75, B75},        {110, B110},   {134, B134},     {150, B150},
      {200, B200},     {300, B300},      {600, B600},   {1200, B1200},   {1800, B1800},
      {2400, B2400},   {4800, B4800},    {9600, B9600}, {19200, B19200}, {38400, B38400},
      {57600, B57600}, {115200, B115200}};
  speed_t best = B38400;
  uint32_t bestDiff = UINT32_MAX;
  for (const auto& [rate, code] : kSpeeds) {
    const uint32_t diff = rate > baud ? rate - baud : baud - rate;
    if (diff < bestDiff) {
      bestDiff = diff;
      best = code;
    }
  }
  return best;
}
constexpr uint8_t kMark = 0xFF;
}  // namespace

std::unique_ptr<TtyLine> TtyLine::Open(const std::string& device, std::string* error) {
  // O_NONBLOCK keeps the open from waiting for a carrier; O_NOCTTY keeps the device from becoming
  // the controlling terminal.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot open " + device + ": " + std::strerror(errno);
    return nullptr;
  }
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    if (error) *error = device + " is not a terminal device";
    ::close(fd);
    return nullptr;
  }
  ::cfmakeraw(&t);
  // Errors are marked in the data (0xFF 0x00 x) and a break reads as 0xFF 0x00 0x00.
  t.c_iflag = (t.c_iflag & ~(IGNPAR | IGNBRK | BRKINT)) | INPCK | PARMRK;
  // With CLOCAL the driver does not hang the terminal up when the carrier goes.
  t.c_cflag |= CLOCAL | CREAD;
  ::tcsetattr(fd, TCSANOW, &t);
  return std::unique_ptr<TtyLine>(new TtyLine(fd));
}

// marked_ outlives the call, so a sequence split between two reads is still joined: 0xFF 0x00 now
// and 0x41 later give 0x41 with Parity.
bool TtyLine::Take(uint8_t& byte, uint8_t& errors) {
  while (FdLine::Take(byte, errors)) {
    if (marked_ == 0) {
      if (byte != kMark) return true;
      marked_ = 1;
    } else if (marked_ == 1) {
      if (byte == kMark) {  // 0xFF 0xFF: the byte 0xFF itself
        marked_ = 0;
        return true;
      }
      marked_ = 2;
    } else {
      marked_ = 0;
      errors = byte == 0 ? uart::Lsr::Break : uart::Lsr::Parity;
      return true;
    }
  }
  return false;
}

void TtyLine::SetBreak(bool on) {
  ::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK);
}

void TtyLine::SetModemControl(bool dtr, bool rts) {
  FdLine::SetModemControl(dtr, rts);
  int bits = TIOCM_DTR;
  ::ioctl(fd_, dtr ? TIOCMBIS : TIOCMBIC, &bits);
  bits = TIOCM_RTS;
  ::ioctl(fd_, rts ? TIOCMBIS : TIOCMBIC, &bits);
}

void TtyLine::SetFormat(uint32_t baud, uint8_t lineControl) {
  termios t{};
  // Starting from the current modes keeps the raw mode and the error marking set by Open.
  if (::tcgetattr(fd_, &t) != 0) return;
  ::cfsetspeed(&t, SpeedOf(baud));
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB)) |
              kSizes[lineControl & uart::Lcr::WordLength];
  if (lineControl & uart::Lcr::TwoStopBits) t.c_cflag |= CSTOPB;
  if (lineControl & uart::Lcr::ParityEnable) {
    t.c_cflag |= PARENB;
    if (!(lineControl & uart::Lcr::EvenParity))
      t.c_cflag |= PARODD;  // odd, or mark with stick parity
    // CMSPAR fixes the parity bit: mark with PARODD, space without it.
    if (lineControl & uart::Lcr::StickParity) t.c_cflag |= CMSPAR;
  }
  ::tcsetattr(fd_, TCSANOW, &t);
}

uint8_t TtyLine::ModemLines() const {
  if (!Connected()) return 0;
  return ioctlLines_ ? lines_
                     : static_cast<uint8_t>(uart::Msr::Cts | uart::Msr::Dsr | uart::Msr::Dcd);
}

int64_t TtyLine::DeadlineUs() const {
  return std::min(FdLine::DeadlineUs(), lastUs_ + kModemPollUs);
}

void TtyLine::Poll(int64_t nowUs) {
  // A lastUs_ of 0 means no sample was taken yet, so the first call samples at once.
  if (nowUs - lastUs_ < kModemPollUs && lastUs_ != 0) return;
  lastUs_ = nowUs;
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
    ioctlLines_ = false;  // a device without modem lines (a pty): always ready
    return;
  }
  lines_ = static_cast<uint8_t>(
      ((bits & TIOCM_CTS) ? uart::Msr::Cts : 0) | ((bits & TIOCM_DSR) ? uart::Msr::Dsr : 0) |
      ((bits & TIOCM_RI) ? uart::Msr::Ri : 0) | ((bits & TIOCM_CD) ? uart::Msr::Dcd : 0));
}

}  // namespace pc
