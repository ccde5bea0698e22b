// The sysop's two-row status bar at the top of the local screen: pages of
// facts about the caller and help for the hot keys. It is drawn on the local
// console only, never through the output path, so the caller sees none of it.
// While it is shown the console's window is row 3 to the last row, and the
// door's local output scrolls beneath it.
#pragma once
#include <array>
#include <cstdint>

#include "rtl/pstring.h"

namespace door {

constexpr uint8_t kBarRemovePage = 10;

struct StatusBarState {
  bool BarShown = false;
  uint8_t BarPage = 0;  // the last page drawn, 1..9; 0 before the first
  uint8_t BarTextColor = 0;
  uint8_t BarHighlightColor = 4;
  // The console keeps only the low 3 bits of a background: light grey.
  uint8_t BarBackground = 15;
  bool HighlightOn = false;  // the "^" toggle, kept between rows and drawings
  bool TallScreen = false;   // the 43/50-line mode
  // What SaveScreenCursor stored: window-relative position and attribute.
  uint8_t savedColumn = 1, savedRow = 1, savedAttr = 0x07;
};
StatusBarState& StatusBar();
// Start-up routine: no bar, the colours for a colour screen.
void StartStatusBar();
// The colours of a monochrome screen, where highlighted text looks ordinary.
void UseMonochromeBarColors();

// Pages 1..9 draw the bar (10 removes it); any other number does nothing.
void ShowStatusPage(uint8_t page);
// The two rows of a page as DrawStatusBar takes them, "^" marks and all.
std::array<rtl::PString, 2> StatusPageRows(uint8_t page);
// Draws both rows with "^" highlighting; the first time, the window shrinks
// to make room for them.
void DrawStatusBar(const rtl::PString& row1, const rtl::PString& row2);
// Clears both rows and gives them back to the window.
void RemoveStatusBar();
// Text at a place of the bar (column 1..80, row 1 or 2) in those colours,
// without "^" handling; on a monochrome screen on black in grey or white.
void PutStatusText(uint8_t fg, uint8_t bg, uint8_t column, uint8_t row, const rtl::PString& text);
// One bar row at the cursor with "^" handling, cleared to the end of the row.
void WriteBarLine(const rtl::PString& text);
// The 25-line mode and the 43/50-line mode in turn (25 only on CGA and
// mono); the bar comes back on its page.
void ToggleScreenLines();
void SaveScreenCursor();
void RestoreScreenCursor();

// True while the bar shows that page, where its markers and fields are.
bool BarShowsPage(uint8_t page);
// The markers inside the "[ ]" of their labels: a diamond when set, a blank
// in the bar's text colour when cleared.
void PutVipMarker(bool set);   // page 1, row 1
void PutChatMarker(bool set);  // page 1, row 2
void PutKillMarker(bool set);  // page 2, row 2
// Page 2's live fields, 3 wide in the highlight colour (wider values in full).
void PutLevelField(uint16_t level);
void PutMinutesField(int16_t minutes);

}  // namespace door
