// The two ways the console unit reaches the screen: straight into video
// memory (directVideo), or through the BIOS video services. Rows and
// columns are 0-based screen positions.
#pragma once
#include <cstdint>

namespace rtl::crt {

struct Cursor {
  uint8_t column, row;
};
Cursor GetCursor();
void SetCursor(Cursor at);

// count copies of c in attr from (column, row) on, within the row.
void PutGlyphs(uint8_t column, uint8_t row, uint8_t c, uint8_t attr, uint8_t count);
// count glyphs in attr from (column, row) on, within the row.
void PutText(uint8_t column, uint8_t row, const uint8_t* chars, uint8_t count, uint8_t attr);
// Scrolls the window up by lines (0: clears it), new rows in attr.
void ScrollUp(uint8_t lines, uint8_t attr);
// The BIOS teletype: the bell and anything else the BIOS shows itself.
void Teletype(uint8_t c);

}  // namespace rtl::crt
