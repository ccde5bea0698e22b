// A host console shows the machine's screen and feeds its keyboard: a real
// terminal, or nothing (headless, with a key script and a screen dump).
#pragma once
#include <cstddef>

#include "pc/machine.h"

namespace pc {

// Where a program run by EXEC finds the console's terminal: the descriptors
// of its input and output, -1 when there is none.
struct ProgramTerminal {
  int input = -1, output = -1;
  bool Given() const { return input >= 0 && output >= 0; }
};

class HostConsole : public PollSource {
 public:
  // Takes over the terminal (a headless console does nothing).
  virtual void Start() = 0;
  // Gives the terminal back; messages the program wrote to its standard
  // output while the console ran are repeated on the real one.
  virtual void Stop() = 0;
  // A program run by EXEC takes the terminal: the console gives it up (and
  // says where the program finds it) and takes it back after, redrawing the
  // screen.
  virtual ProgramTerminal StepAside() { return {}; }
  virtual void StepBack() {}
  // Draws what changed in video memory since the last call.
  virtual void Present() = 0;
  // Rings the terminal's bell; every console counts the rings, for tests.
  virtual void Bell() = 0;
  virtual int BellsRung() const = 0;
  // The program's standard output while the machine runs (DOS handles 1, 2).
  virtual void StandardOutput(const char* bytes, size_t count) = 0;
  // A message for whoever started the program (a board's log), on the
  // host's standard error; never on the screen.
  virtual void StandardError(const char* bytes, size_t count) = 0;
};

}  // namespace pc
