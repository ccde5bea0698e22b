// What the terminal shows, kept to draw only what changed: the screen is
// compared with the copy drawn last, cell by cell.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "pc/abi/bda.h"
#include "pc/video.h"

namespace pc {

struct ScreenFrame {
  int rows = 0, columns = 0;
  std::vector<uint16_t> cells;  // character in the low byte, attribute in the high
  CursorState cursor{};
  bool monochrome = false;
};

class Machine;

// A quick test that nothing on the screen can have changed: the video memory
// the adapter shows from and the BIOS video fields, byte for byte as last seen.
// It looks at more than is shown, never less.
class VideoChangeCheck {
 public:
  // Every text page of every adapter lies in the 32 KiB from its segment.
  static constexpr size_t kVideoWindow = 0x8000;
  // The BIOS fields that place what is shown: mode to active page, rows to font.
  static constexpr std::pair<uint16_t, uint16_t> kVideoFields[] = {
      {bda::VideoMode, bda::ActivePage + 1}, {bda::VideoRowsMinusOne, bda::CharacterHeight + 2}};
  static constexpr size_t kFieldBytes =
      (bda::ActivePage + 1 - bda::VideoMode) + (bda::CharacterHeight + 2 - bda::VideoRowsMinusOne);

  // True when any of it differs from the last call, and on the first.
  bool Changed(Machine& machine);
  // The next call reports a change.
  void Invalidate() { valid_ = false; }

 private:
  using Fields = std::array<uint8_t, kFieldBytes>;
  std::vector<uint8_t> window_ = std::vector<uint8_t>(kVideoWindow);
  Fields fields_{};
  bool valid_ = false;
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

 private:
  ScreenFrame drawn_;
  bool valid_ = false;
  Changes changes_;
};

}  // namespace pc
