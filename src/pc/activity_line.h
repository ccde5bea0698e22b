// A device's activity line: the pulses a device gives when something the
// program may act on happens at its pins. The machine wires every device's
// line at boot, as it wires an IRQ line, and decides alone what idling makes
// of the pulses; a device knows its pins and nothing of the idle loop.
#pragma once

namespace pc {

class ActivityLine {
 public:
  // Something the program may act on has changed: a key or a byte arrived,
  // output was given, a modem line moved, an event wait ended.
  virtual void Changed() = 0;
  // The program took a key or a byte in.
  virtual void InputTaken() = 0;

 protected:
  ~ActivityLine() = default;
};

}  // namespace pc
