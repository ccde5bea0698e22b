// The caller handed over on standard input and output, as a board that runs
// native doors does (often a pty in cooked mode): a terminal is put in raw
// mode for the run, so that every key arrives as it is typed and nothing is
// echoed or translated, and is given back as it was found.
#pragma once
#include <termios.h>

#include "pc/host/line_fd.h"

namespace pc {

class StdioLine : public FdLine {
 public:
  explicit StdioLine(bool telnet);
  ~StdioLine() override;

 private:
  bool restore_ = false;
  termios saved_{};
};

}  // namespace pc
