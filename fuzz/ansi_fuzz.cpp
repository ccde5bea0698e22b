// Fuzz target for the ANSI emulator. The first byte picks the window (below a
// status bar or not) and the screen height, the second a cut; the rest is the
// stream. Checked: the cursor stays inside the window, nothing is drawn above
// it, and the stream cut in two gives the same screen as in one piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/ansi.h"
#include "pc/config.h"
#include "pc/cpu.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "rtl/crt.h"

namespace {

namespace crt = rtl::crt;

constexpr uint8_t kBarMarker = 0xB1;

struct Screen {
  std::vector<uint8_t> cells;
  uint8_t column, row, attr;
  bool operator==(const Screen&) const = default;
};

Screen Take() {
  pc::Video& v = pc::TheMachine().Vid();
  Screen s{{}, crt::WhereX(), crt::WhereY(), crt::Crt().textAttr};
  s.cells.resize(static_cast<size_t>(v.Columns() * v.Rows() * 2));
  for (size_t i = 0; i < s.cells.size(); ++i)
    s.cells[i] = pc::Peek(v.Segment(), static_cast<uint16_t>(i));
  return s;
}

void Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::string_view part = bytes.substr(0, rtl::PString::kMax);
    console::AnsiWrite(rtl::PString(part));
    bytes.remove_prefix(part.size());
  }
}

Screen Run(uint8_t setup, std::string_view stream, size_t cut) {
  crt::StartCrt();
  crt::TextMode(setup & 1 ? crt::CO80 + crt::Font8x8 : crt::CO80);
  const uint8_t top = setup & 2 ? 3 : 1;
  crt::Crt().textAttr = 0x07;  // not what the last run left at the cursor
  for (int row = 1; row < top; ++row) {
    crt::GotoXY(1, static_cast<uint8_t>(row));
    for (int column = 1; column <= 80; ++column) crt::WriteChar(kBarMarker);
  }
  crt::Window(1, top, 80, crt::ScreenRows());
  crt::ClrScr();
  console::StartAnsi();
  Feed(stream.substr(0, cut));
  Feed(stream.substr(cut));

  const int width = crt::Crt().windMaxX - crt::Crt().windMinX + 1;
  const int height = crt::Crt().windMaxY - crt::Crt().windMinY + 1;
  if (crt::WhereX() < 1 || crt::WhereX() > width || crt::WhereY() < 1 || crt::WhereY() > height)
    std::abort();
  pc::Video& v = pc::TheMachine().Vid();
  for (int i = 0; i < (top - 1) * v.Columns(); ++i) {
    if (pc::Peek(v.Segment(), static_cast<uint16_t>(i * 2)) != kBarMarker) std::abort();
  }
  return Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool booted = [] {
    pc::Boot(pc::MachineConfig::ForTests());
    return true;
  }();
  (void)booted;
  if (size < 2) return 0;
  const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t cut = stream.empty() ? 0 : data[1] % (stream.size() + 1);
  if (!(Run(data[0], stream, 0) == Run(data[0], stream, cut))) std::abort();
  return 0;
}
