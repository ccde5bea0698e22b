// A caller whose terminal speaks UTF-8: the door's code page 437 goes out as
// UTF-8 and what the caller types comes in as code page 437, so the door and
// its files never see UTF-8. Wraps any line; both drivers get it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "pc/host/cp437.h"
#include "pc/uart.h"

namespace pc {

// The two directions of the transcoding, a byte at a time.
class Utf8Transcoder {
 public:
  // The UTF-8 form of a byte the door sends (AppendTextAsUtf8). Returns the
  // length (1..3).
  static size_t Encode(uint8_t byte, uint8_t out[3]);
  // Takes a byte from the caller; returns how many door bytes it completes
  // (0..2) into out. A character without a code page 437 form, or a broken
  // sequence, is "?"; the byte that broke a sequence off still counts.
  size_t Decode(uint8_t byte, uint8_t out[2]);

 private:
  Utf8Decoder decoder_;
};

class Utf8Line : public SerialLine {
 public:
  explicit Utf8Line(std::unique_ptr<SerialLine> inner) : inner_(std::move(inner)) {}

  bool Take(uint8_t& byte, uint8_t& errors) override;
  bool Pending() const override;
  void Transmit(uint8_t byte) override;
  void SetBreak(bool on) override { inner_->SetBreak(on); }
  void SetModemControl(bool dtr, bool rts) override { inner_->SetModemControl(dtr, rts); }
  void SetFormat(uint32_t baud, uint8_t lineControl) override {
    inner_->SetFormat(baud, lineControl);
  }
  uint8_t ModemLines() const override { return inner_->ModemLines(); }
  int PollFd() const override { return inner_->PollFd(); }
  int64_t DeadlineUs() const override { return inner_->DeadlineUs(); }
  void Pump(int64_t nowUs) override { inner_->Pump(nowUs); }
  void Flush() override { inner_->Flush(); }
  CallerTerminal Terminal() const override { return inner_->Terminal(); }

 private:
  struct Item {
    uint8_t byte, errors;
  };
  // Decodes what the caller has sent until a door byte is ready.
  void Fill() const;

  std::unique_ptr<SerialLine> inner_;
  // Pending() is a question, but answering it may decode a waiting sequence.
  mutable Utf8Transcoder transcoder_;
  mutable std::deque<Item> decoded_;
};

}  // namespace pc
