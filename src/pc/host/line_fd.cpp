#include "pc/host/line_fd.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "pc/host/hangup.h"
#include "pc/trace_events.h"

namespace pc {

namespace {
void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}
constexpr int kCloseFlushMs = 2000;  // at most this long to hand the last output over

}  // namespace

FdLine::FdLine(bool telnet) : telnet_(telnet) {
  // Input, the carrier and CTS change only in this line's own calls.
  CountChanges();
}

FdLine::~FdLine() {
  Drop();
}

void FdLine::Attach(int readFd, int writeFd, bool ownFds) {
  Drop();
  readFd_ = readFd;
  writeFd_ = writeFd;
  ownFds_ = ownFds;
  savedReadFlags_ = ownFds ? -1 : ::fcntl(readFd_, F_GETFL);
  savedWriteFlags_ = ownFds || writeFd_ == readFd_ ? -1 : ::fcntl(writeFd_, F_GETFL);
  int type = 0;
  socklen_t size = sizeof type;
  socket_ = ::getsockopt(writeFd_, SOL_SOCKET, SO_TYPE, &type, &size) == 0;
  SetNonBlocking(readFd_);
  if (writeFd_ != readFd_) SetNonBlocking(writeFd_);
  input_.clear();
  unframed_.clear();
  output_.clear();
  outputStart_ = 0;
  backlogged_ = false;
  Changed();
  lastTerminal_ = CallerTerminal();
  trace::Emit<trace::Ev::FdConnected>(readFd_, telnet_ ? ", telnet" : "");
  if (telnet_) {
    framing_ = std::make_unique<TelnetFraming>(
        [this](const uint8_t* b, size_t n) { Queue(b, n); },
        [this](uint8_t byte, uint8_t errors) { Received(byte, errors); });
    framing_->Start();
    framing_->AskTerminal();
  }
}

void FdLine::Drop(bool flush) {
  if (readFd_ < 0) return;
  Changed();
  if (flush) FrameOut();
  // What the door sent last reaches the caller before the line closes.
  // A failed send ends the wait: the caller is gone.
  for (int waited = 0; flush && outputStart_ < output_.size() && waited < kCloseFlushMs;) {
    if (!WriteOut() || outputStart_ >= output_.size()) break;
    pollfd p{writeFd_, POLLOUT, 0};
    ::poll(&p, 1, 50);
    waited += 50;
    if (p.revents & (POLLERR | POLLHUP)) break;
  }
  if (ownFds_) {
    ::close(readFd_);
    if (writeFd_ != readFd_) ::close(writeFd_);
  } else {
    // Descriptors shared with whoever started the program stay as they were.
    if (savedReadFlags_ >= 0) ::fcntl(readFd_, F_SETFL, savedReadFlags_);
    if (savedWriteFlags_ >= 0) ::fcntl(writeFd_, F_SETFL, savedWriteFlags_);
  }
  trace::Emit<trace::Ev::FdClosed>(readFd_);
  readFd_ = writeFd_ = -1;
  // Kept for the run's log, which is written after the caller has gone.
  if (framing_) lastTerminal_ = framing_->Terminal();
  framing_.reset();
  input_.clear();
  unframed_.clear();
  output_.clear();
  outputStart_ = 0;
}

void FdLine::HangUp() {
  // Closing our descriptor alone would leave the connection up while another
  // process holds it; the last output still goes first.
  const int keep = socket_ ? ::dup(writeFd_) : -1;
  Drop();
  if (keep >= 0) {
    ::shutdown(keep, SHUT_RDWR);
    ::close(keep);
  }
}

CallerTerminal FdLine::Terminal() const {
  return framing_ ? framing_->Terminal() : lastTerminal_;
}

bool FdLine::Pending() const {
  return !input_.empty() && rts_;
}

bool FdLine::Take(uint8_t& byte, uint8_t& errors) {
  if (!Pending()) return false;
  byte = input_.front().byte;
  errors = input_.front().errors;
  input_.pop_front();
  return true;
}

void FdLine::Queue(const uint8_t* bytes, size_t size) {
  if (!Connected()) return;
  output_.insert(output_.end(), bytes, bytes + size);
  if (output_.size() - outputStart_ >= kFlushAt) Flush();
}

void FdLine::Transmit(uint8_t byte) {
  if (!framing_) {
    Queue(&byte, 1);
    return;
  }
  if (!Connected()) return;
  unframed_.push_back(byte);
  if (unframed_.size() >= kFlushAt) FrameOut();
}

void FdLine::FrameOut() {
  if (unframed_.empty() || !framing_) return;
  // What the framing queues may flush, and a flush frames what is left: the
  // batch is taken out first.
  framingBatch_.swap(unframed_);
  framing_->Send(framingBatch_.data(), framingBatch_.size());
  framingBatch_.clear();
}

void FdLine::SetBreak(bool on) {
  if (!on || !framing_) return;
  FrameOut();
  framing_->SendBreak();
}

void FdLine::SetModemControl(bool dtr, bool rts) {
  Changed();
  if (dtr_ && !dtr) dtrLowSinceUs_ = nowUs_;
  if (dtr) dtrLowSinceUs_ = -1;
  dtr_ = dtr;
  rts_ = rts;
}

uint8_t FdLine::ModemLines() const {
  if (!Connected()) return 0;
  return (backlogged_ ? 0 : uart::Msr::Cts) | uart::Msr::Dsr | uart::Msr::Dcd;
}

int FdLine::PollFd() const {
  return Connected() && rts_ && input_.size() < kInputLimit ? readFd_ : -1;
}

int64_t FdLine::DeadlineUs() const {
  int64_t d = INT64_MAX;
  if (Connected() && dtrLowSinceUs_ >= 0) d = dtrLowSinceUs_ + hangUpHoldUs_;
  if (backlogged_) d = std::min(d, nowUs_ + 5000);  // try the host again soon
  return d;
}

void FdLine::ReadHost() {
  uint8_t buffer[4096];
  while (Connected() && input_.size() < kInputLimit) {
    const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
    if (n > 0) {
      trace::Emit<trace::Ev::FdRead>(trace::Hex{buffer, static_cast<size_t>(n)}, readFd_);
      Changed();
      if (framing_) {
        // Answers to the caller's negotiation go after what was sent before.
        FrameOut();
        framing_->Receive(buffer, static_cast<size_t>(n));
      } else {
        for (ssize_t i = 0; i < n; ++i) Received(buffer[i], 0);
      }
      // A short read took all there was: poll says when more comes, without
      // a read that fails in the path of every key.
      if (static_cast<size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // End of file (what we sent last may still reach the caller), or the
    // connection failed: carrier lost.
    Drop(n == 0);
  }
}

bool FdLine::WriteOut() {
  while (outputStart_ < output_.size()) {
    const uint8_t* from = output_.data() + outputStart_;
    const size_t size = output_.size() - outputStart_;
    const ssize_t n =
        socket_ ? ::send(writeFd_, from, size, MSG_NOSIGNAL) : ::write(writeFd_, from, size);
    if (n > 0) {
      trace::Emit<trace::Ev::FdWrote>(trace::Hex{from, static_cast<size_t>(n)}, writeFd_);
      outputStart_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;
  }
  return true;
}

void FdLine::Flush() {
  // The machine flushes at every idle call; most find nothing to send.
  if (!Connected() || (unframed_.empty() && output_.empty() && !backlogged_)) return;
  FrameOut();
  if (!WriteOut()) {
    // The send failed (a reset, a closed pipe): the carrier is lost, and
    // what was queued has nowhere to go.
    Drop(false);
    return;
  }
  if (outputStart_ == output_.size()) {
    output_.clear();
    outputStart_ = 0;
  } else if (outputStart_ > kFlushAt) {
    output_.erase(output_.begin(), output_.begin() + static_cast<ptrdiff_t>(outputStart_));
    outputStart_ = 0;
  }
  const size_t backlog = output_.size() - outputStart_;
  const bool was = backlogged_;
  if (backlog > kBacklogHigh) backlogged_ = true;
  if (backlog < kBacklogLow) backlogged_ = false;
  if (backlogged_ != was) Changed();
}

void FdLine::Pump(int64_t nowUs) {
  nowUs_ = nowUs;
  if (HangUpSignalled()) {
    // The board has hung up on the caller: nobody is there to wait for.
    Drop(false);
    return;
  }
  Poll(nowUs);
  if (Connected() && dtrLowSinceUs_ >= 0 && nowUs - dtrLowSinceUs_ >= hangUpHoldUs_) {
    dtrLowSinceUs_ = -1;
    HangUp();
  }
  // What a backend's Poll learned (a caller answered, a device's modem
  // lines) is the UART's to look at.
  Changed();
  if (!Connected()) return;
  Flush();
  if (rts_) ReadHost();
}

}  // namespace pc
