// Placeholder until the video adapter lands.
#include "pc/video.h"

namespace pc {
Video::Video(Machine&, VideoAdapter) {}
VideoAdapter Video::Adapter() const { return VideoAdapter::Vga; }
uint8_t Video::Mode() const { return 3; }
int Video::Columns() const { return 80; }
int Video::Rows() const { return 25; }
uint16_t Video::Segment() const { return 0xB800; }
uint8_t Video::CharAt(int, int) const { return ' '; }
uint8_t Video::AttrAt(int, int) const { return 7; }
CursorState Video::Cursor() const { return {0, 0, 6, 7}; }
}  // namespace pc
