// Drawing the status bar on the local console: its rows, its window, the
// markers and fields written into it, and the screen-lines toggle.
#include "door/statusbar.h"

#include "console/textutil.h"
#include "door/core.h"
#include "pc/abi/vectors.h"
#include "pc/abi/video.h"
#include "pc/cpu.h"
#include "rtl/crt.h"

namespace door {

namespace {
constexpr uint8_t kBarRows = 2;
constexpr uint8_t kBarColumns = 80;
constexpr uint8_t kWindowTop = kBarRows + 1;
constexpr uint8_t kHighlightMark = '^';
constexpr uint8_t kMarkerSet = 4;      // the diamond
constexpr uint8_t kVipColor = 0x8A;    // blinking light green
constexpr uint8_t kAlertColor = 0x8C;  // blinking light red

struct Place {
  uint8_t column, row;
};
constexpr Place kVipMarker{78, 1};
constexpr Place kChatMarker{78, 2};
constexpr Place kKillMarker{62, 2};
constexpr Place kLevelField{7, 1};
constexpr Place kMinutesField{7, 2};
constexpr uint8_t kFieldWidth = 3;

StatusBarState state;

void WindowFrom(uint8_t top) {
  rtl::crt::Window(1, top, rtl::crt::ScreenColumns(), rtl::crt::ScreenRows());
}

// A monochrome screen has no colours: black background, grey or white text.
// A colour 0..15, blinking or not, becomes grey (0..6) or white (8..14);
// any other value is kept.
uint8_t MonochromeForeground(uint8_t fg) {
  constexpr uint8_t kBackgroundBits = 0x70, kGrey = 0x07;
  return (fg & kBackgroundBits) ? fg : static_cast<uint8_t>(fg | kGrey);
}

void PutMarker(Place at, bool set, uint8_t setColor) {
  if (set) {
    PutStatusText(setColor, state.BarBackground, at.column, at.row, rtl::PString::Of(kMarkerSet));
  } else {
    PutStatusText(state.BarTextColor, state.BarBackground, at.column, at.row, " ");
  }
}

// The adapter test: an EGA or better answers the request for its
// configuration and so changes CX; a CGA or MDA leaves it.
bool EgaOrBetter() {
  pc::Regs r;
  r.SetAh(pc::VideoFn::AlternateSelect);
  r.SetBl(pc::AltSelect::EgaInfo);
  r.cx = 0xFFFF;
  pc::Intr(pc::kVideoInt, r);
  return r.cx != 0xFFFF;
}
}  // namespace

StatusBarState& StatusBar() {
  return state;
}

void StartStatusBar() {
  state = StatusBarState();
}

void UseMonochromeBarColors() {
  state.BarTextColor = 0;
  state.BarHighlightColor = 0;
  state.BarBackground = 15;
}

void SaveScreenCursor() {
  state.savedColumn = rtl::crt::WhereX();
  state.savedRow = rtl::crt::WhereY();
  state.savedAttr = rtl::crt::Crt().textAttr;
}

void RestoreScreenCursor() {
  // A place outside the window leaves the cursor where it is.
  rtl::crt::GotoXY(state.savedColumn, state.savedRow);
  rtl::crt::Crt().textAttr = state.savedAttr;
}

void WriteBarLine(const rtl::PString& text) {
  const uint8_t* bytes = text.Raw() + 1;
  size_t i = 0;
  while (i < text.Length()) {
    if (bytes[i] == kHighlightMark) {
      rtl::crt::TextColor(state.HighlightOn ? state.BarTextColor : state.BarHighlightColor);
      state.HighlightOn = !state.HighlightOn;
      ++i;
      continue;
    }
    size_t run = 0;
    while (i + run < text.Length() && bytes[i + run] != kHighlightMark) ++run;
    rtl::crt::Write(bytes + i, run);
    i += run;
  }
  rtl::crt::ClrEol();
}

void DrawStatusBar(const rtl::PString& row1, const rtl::PString& row2) {
  SaveScreenCursor();
  console::HideCursor();
  rtl::crt::TextColor(state.BarTextColor);
  rtl::crt::TextBackground(state.BarBackground);
  console::SetHardwareCursor(1, 1);
  WriteBarLine(row1);
  console::SetHardwareCursor(1, 2);
  WriteBarLine(row2);
  if (!state.BarShown) {
    WindowFrom(kWindowTop);
    // The same place on the screen is two rows higher up in the new window.
    state.savedRow = static_cast<uint8_t>(state.savedRow - kBarRows);
  }
  state.BarShown = true;
  RestoreScreenCursor();
  console::RestoreCursor();
}

void RemoveStatusBar() {
  if (!state.BarShown) return;
  SaveScreenCursor();
  console::HideCursor();
  WindowFrom(1);
  for (uint8_t row = 1; row <= kBarRows; ++row) {
    console::SetHardwareCursor(1, row);
    rtl::crt::ClrEol();
  }
  state.savedRow = static_cast<uint8_t>(state.savedRow + kBarRows);
  state.BarShown = false;
  RestoreScreenCursor();
  console::RestoreCursor();
}

void PutStatusText(uint8_t fg, uint8_t bg, uint8_t column, uint8_t row, const rtl::PString& text) {
  if (row < 1 || row > kBarRows || column < 1 || column > kBarColumns) return;
  if (Core().monochrome) {
    bg = 0;
    fg = MonochromeForeground(fg);
  }
  SaveScreenCursor();
  console::HideCursor();
  rtl::crt::TextColor(fg);
  rtl::crt::TextBackground(bg);
  console::SetHardwareCursor(column, row);
  rtl::crt::Write(text);
  RestoreScreenCursor();
  console::RestoreCursor();
}

bool BarShowsPage(uint8_t page) {
  return state.BarShown && state.BarPage == page;
}

void PutVipMarker(bool set) {
  PutMarker(kVipMarker, set, kVipColor);
}

void PutChatMarker(bool set) {
  PutMarker(kChatMarker, set, kAlertColor);
}

void PutKillMarker(bool set) {
  PutMarker(kKillMarker, set, kAlertColor);
}

void PutLevelField(uint16_t level) {
  PutStatusText(state.BarHighlightColor, state.BarBackground, kLevelField.column, kLevelField.row,
                console::IntToText(level, kFieldWidth));
}

void PutMinutesField(int16_t minutes) {
  PutStatusText(state.BarHighlightColor, state.BarBackground, kMinutesField.column,
                kMinutesField.row, console::IntToText(minutes, kFieldWidth));
}

void ToggleScreenLines() {
  const uint8_t attr = rtl::crt::Crt().textAttr;
  if (EgaOrBetter() && !state.TallScreen) {
    rtl::crt::TextMode(rtl::crt::CO80 | rtl::crt::Font8x8);
    state.TallScreen = true;
  } else {
    rtl::crt::TextMode(Core().monochrome ? rtl::crt::Mono : rtl::crt::CO80);
    state.TallScreen = false;
  }
  rtl::crt::Crt().textAttr = attr;
  if (state.BarShown) {
    WindowFrom(kWindowTop);
    ShowStatusPage(state.BarPage);
  } else {
    WindowFrom(1);
  }
}

}  // namespace door
