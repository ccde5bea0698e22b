// The video adapter in text mode: video memory at B800h (B000h for mode 7),
// the BIOS video fields and int 10h.
#pragma once
#include <cstdint>

#include "pc/config.h"

namespace pc {

class Machine;

struct CursorState {
  uint8_t column, row;            // 0-based, page 0
  uint8_t startLine, endLine;     // start line bit 5 set: hidden
};

class Video {
 public:
  Video(Machine& machine, VideoAdapter adapter);

  VideoAdapter Adapter() const;
  uint8_t Mode() const;           // from 0040:0049
  int Columns() const;            // 80
  int Rows() const;               // 25, 43 or 50
  uint16_t Segment() const;       // B800h or B000h
  uint8_t CharAt(int row, int column) const;
  uint8_t AttrAt(int row, int column) const;
  CursorState Cursor() const;
};

}  // namespace pc
