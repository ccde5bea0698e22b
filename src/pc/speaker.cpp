// Placeholder until the speaker lands.
#include "pc/speaker.h"

namespace pc {
namespace { std::vector<SpeakerEvent> none; }
Speaker::Speaker(Machine&) {}
const std::vector<SpeakerEvent>& Speaker::Events() const { return none; }
void Speaker::ClearEvents() {}
}  // namespace pc
