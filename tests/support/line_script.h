// A line for tests: records every byte the UART sent and every change of DTR,
// RTS and break, and hands in bytes (with line errors) that the test queues.
#pragma once
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "pc/uart.h"

namespace pc {

class ScriptLine : public SerialLine {
 public:
  struct Change {
    bool dtr, rts;
    size_t sentBefore;  // how many bytes had been sent when it changed
  };

  // Received bytes, taken as the UART has room (or at its pace).
  void Queue(std::string_view bytes, uint8_t errors = 0);
  void QueueByte(uint8_t byte, uint8_t errors = 0);
  size_t Queued() const { return queue_.size(); }

  bool Take(uint8_t& byte, uint8_t& errors) override;
  bool Pending() const override;
  void Transmit(uint8_t byte) override { sent.push_back(byte); }
  void SetBreak(bool on) override { breaks.push_back(on); }
  void SetModemControl(bool newDtr, bool newRts) override;
  void SetFormat(uint32_t newBaud, uint8_t newLineControl) override {
    baud = newBaud;
    lineControl = newLineControl;
  }
  uint8_t ModemLines() const override { return lines; }

  std::vector<uint8_t> sent;
  std::vector<Change> changes;
  std::vector<bool> breaks;
  bool dtr = false, rts = false;
  uint32_t baud = 0;
  uint8_t lineControl = 0;
  uint8_t lines = uart::Msr::Cts | uart::Msr::Dsr | uart::Msr::Dcd;  // a caller is connected
  // Hold queued input while RTS is low, as a modem with RTS/CTS flow would.
  bool honourRts = false;

 private:
  struct Item {
    uint8_t byte, errors;
  };
  std::deque<Item> queue_;
};

}  // namespace pc
