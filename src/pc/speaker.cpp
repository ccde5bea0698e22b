// The speaker: channel 2 of the 8254 timer (Intel's 8254 Programmable
// Interval Timer data sheet; the 8253 of the first PCs acts alike here) and
// the gate and data bits of port 61h (IBM PC AT Technical Reference). Only
// what makes a tone is modelled: the control word and the reload value, the
// count read back as loaded (the running counter is not), and port 61h's
// refresh bit, which toggles on each read as it does every 15 us on an AT.
// Channels 0 and 1 are the clock's and the memory refresh's and have no ports.
#include "pc/speaker.h"

#include <utility>

#include "pc/clock.h"
#include "pc/portbus.h"

namespace pc {

namespace {

constexpr uint16_t kChannel2Port = 0x42;
constexpr uint16_t kControlWordPort = 0x43;
constexpr uint16_t kSystemControlPort = 0x61;
constexpr uint32_t kPitHz = 1193182;

// The PIT's control word: counter in bits 6-7, access in bits 4-5 (0 latches
// the count), mode in bits 1-3.
namespace ControlWord {
constexpr uint8_t CounterShift = 6;
constexpr uint8_t Counter2 = 2;
constexpr uint8_t AccessShift = 4;
constexpr uint8_t AccessMask = 0x03;
constexpr uint8_t Latch = 0;
constexpr uint8_t LowThenHigh = 3;
constexpr uint8_t HighOnly = 2;
}  // namespace ControlWord

// Port 61h: bits 0-3 are written, bits 4 and up read the system's state.
namespace SystemControl {
constexpr uint8_t Timer2Gate = 0x01;
constexpr uint8_t SpeakerData = 0x02;
constexpr uint8_t Writable = 0x0F;
constexpr uint8_t RefreshToggle = 0x10;
}  // namespace SystemControl

// The host's bell stands for a tone; a tune must not turn into a din: every
// note of a tune rung as a bell makes a terminal ring for seconds after it.
constexpr int64_t kBellSpacingUs = 250'000;
// A door that beeps for hours keeps only its latest events.
constexpr size_t kMaxEvents = 4096;

}  // namespace

Speaker::Speaker(PortBus& bus, Clock& clock, std::function<void()> bell)
    : clock_(clock), bell_(std::move(bell)) {
  bus.Map(kChannel2Port, 2, this);
  bus.Map(kSystemControlPort, 1, this);
}

const std::vector<SpeakerEvent>& Speaker::Events() const {
  return events_;
}

void Speaker::ClearEvents() {
  events_.clear();
}

uint8_t Speaker::In(uint16_t port) {
  if (port == kSystemControlPort) {
    // The refresh bit flips on every read, as it does every 15 us on an AT.
    refresh_ = !refresh_;
    return static_cast<uint8_t>(control_ | (refresh_ ? SystemControl::RefreshToggle : 0));
  }
  if (port != kChannel2Port) return 0xFF;  // the control word cannot be read
  // The count as loaded: the counter's running value is not modelled.
  bool high = accessMode_ == ControlWord::HighOnly;
  if (accessMode_ == ControlWord::LowThenHigh) {
    high = readHighNext_;
    readHighNext_ = !readHighNext_;
  }
  return static_cast<uint8_t>(high ? reload_ >> 8 : reload_);
}

void Speaker::Out(uint16_t port, uint8_t value) {
  if (port == kSystemControlPort) {
    control_ = value & SystemControl::Writable;
  } else if (port == kControlWordPort) {
    if (value >> ControlWord::CounterShift != ControlWord::Counter2) return;
    const uint8_t access = (value >> ControlWord::AccessShift) & ControlWord::AccessMask;
    if (access == ControlWord::Latch) return;
    // A new mode stops the counter until its count is written.
    accessMode_ = access;
    highNext_ = readHighNext_ = false;
    counting_ = false;
  } else if (accessMode_ == ControlWord::LowThenHigh) {
    if (highNext_) {
      reload_ = static_cast<uint16_t>((reload_ & 0x00FF) | value << 8);
      counting_ = true;
    } else {
      reload_ = static_cast<uint16_t>((reload_ & 0xFF00) | value);
    }
    highNext_ = !highNext_;
  } else if (accessMode_ != 0) {
    reload_ = accessMode_ == ControlWord::HighOnly ? static_cast<uint16_t>(value << 8) : value;
    counting_ = true;
  }
  Update();
}

void Speaker::Update() {
  const bool sounding = counting_ && (control_ & SystemControl::Timer2Gate) &&
                        (control_ & SystemControl::SpeakerData);
  // A count of 0 stands for 65536.
  const uint32_t hz = sounding ? kPitHz / (reload_ ? reload_ : 0x10000) : 0;
  if (hz == frequencyHz_) return;
  const int64_t now = clock_.NowUs();
  if (frequencyHz_ == 0 && (!rang_ || now - lastBellUs_ >= kBellSpacingUs)) {
    if (bell_) bell_();
    rang_ = true;
    lastBellUs_ = now;
  }
  frequencyHz_ = hz;
  // A state that lasted no time (a new control word before its count, say)
  // is no event.
  if (!events_.empty() && events_.back().atUs == now) {
    events_.pop_back();
    if (events_.empty() ? hz == 0 : events_.back().frequencyHz == hz) return;
  }
  if (events_.size() == kMaxEvents)
    events_.erase(events_.begin(), events_.begin() + kMaxEvents / 2);
  events_.push_back({now, hz});
}

}  // namespace pc
