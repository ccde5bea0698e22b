// What the terminal shows, kept to draw only what changed: the screen is
// compared with the copy drawn last, cell by cell.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/video.h"

namespace pc {

struct ScreenFrame {
  int rows = 0, columns = 0;
  std::vector<uint16_t> cells;  // character in the low byte, attribute in the high
  CursorState cursor{};
  bool monochrome = false;
};

// Takes the screen as video memory holds it now.
void CaptureFrame(const Video& video, ScreenFrame& frame);

class ScreenShadow {
 public:
  struct Changes {
    bool everything = false;  // the first frame, another size or mode: draw it all
    std::vector<int> cells;   // row * columns + column, when not everything
    bool cursor = false;      // position or shape
    bool Any() const { return everything || cursor || !cells.empty(); }
  };

  // Compares with what was drawn and takes the frame as drawn.
  const Changes& Compare(const ScreenFrame& frame);
  // The next Compare draws everything (the terminal was cleared or resized).
  void Invalidate() { valid_ = false; }
  const ScreenFrame& Drawn() const { return drawn_; }

 private:
  ScreenFrame drawn_;
  bool valid_ = false;
  Changes changes_;
};

}  // namespace pc
