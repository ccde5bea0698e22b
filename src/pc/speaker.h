// The PC speaker, driven as the hardware is (PIT channel 2 on ports 42h/43h,
// gate and data bits on port 61h). Tones and silences are kept as events.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

class Machine;

struct SpeakerEvent {
  int64_t atUs;          // machine time
  uint32_t frequencyHz;  // 0: silence
};

class Speaker {
 public:
  explicit Speaker(Machine& machine);
  const std::vector<SpeakerEvent>& Events() const;
  void ClearEvents();
};

}  // namespace pc
