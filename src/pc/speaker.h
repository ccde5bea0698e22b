// The PC speaker, driven as the hardware is (PIT channel 2 on ports 42h/43h,
// gate and data bits on port 61h). Tones and silences are kept as events.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/portbus.h"

namespace pc {

class Clock;

struct SpeakerEvent {
  int64_t atUs;          // machine time
  uint32_t frequencyHz;  // 0: silence
  friend bool operator==(const SpeakerEvent&, const SpeakerEvent&) = default;
};

class Speaker : public PortDevice {
 public:
  // Its pins: the port bus, the time, and the bell that a tone rings on
  // the host.
  Speaker(PortBus& bus, Clock& clock, std::function<void()> bell);
  const std::vector<SpeakerEvent>& Events() const;
  void ClearEvents();
  // The tone sounding now, 0 for none.
  uint32_t FrequencyHz() const { return frequencyHz_; }

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

 private:
  void Update();

  Clock& clock_;
  std::function<void()> bell_;
  // PIT channel 2.
  uint8_t accessMode_ = 0;  // 1 low byte, 2 high byte, 3 low then high
  bool highNext_ = false;   // the next byte of a low-then-high transfer
  bool readHighNext_ = false;
  uint16_t reload_ = 0;
  bool counting_ = false;  // a count has been loaded
  // Port 61h.
  uint8_t control_ = 0;
  bool refresh_ = false;

  uint32_t frequencyHz_ = 0;
  int64_t lastBellUs_ = 0;
  bool rang_ = false;
  std::vector<SpeakerEvent> events_;
};

}  // namespace pc
