// The caller on descriptors the door was handed and does not own: standard
// input and output, as a board that runs native doors hands them over (often
// a pty in cooked mode), or a terminal handed over as fd:N. A terminal is put
// in raw mode for the run, so that every key arrives as it is typed and
// nothing is echoed or translated, and is given back as it was found.
#pragma once
#include <termios.h>

#include "pc/host/line_fd.h"

namespace pc {

class StdioLine : public FdLine {
 public:
  StdioLine(int readFd, int writeFd, bool telnet);
  ~StdioLine() override;

 private:
  int terminalFd_;
  bool restore_ = false;
  termios saved_{};
};

}  // namespace pc
