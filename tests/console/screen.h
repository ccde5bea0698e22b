// Reading the text screen back from video memory, for the console tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/ansi.h"
#include "pc/cpu.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "rtl/crt.h"
#include "support/fixture.h"

namespace screen {

// Cells are 1-based screen columns and rows, as the window coordinates are.
inline uint8_t CharAt(int column, int row) {
  const pc::Video& v = pc::TheMachine().Vid();
  return pc::Peek(v.Segment(), static_cast<uint16_t>(((row - 1) * v.Columns() + column - 1) * 2));
}
inline uint8_t AttrAt(int column, int row) {
  const pc::Video& v = pc::TheMachine().Vid();
  return pc::Peek(v.Segment(),
                  static_cast<uint16_t>(((row - 1) * v.Columns() + column - 1) * 2 + 1));
}

// count characters of a row from a column.
inline std::string Text(int column, int row, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>(CharAt(column + i, row));
  return s;
}

// Every cell (character and attribute) of the screen, the cursor and the attribute.
struct Snapshot {
  std::vector<uint8_t> cells;
  uint8_t column = 0, row = 0, attr = 0;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
inline Snapshot Take() {
  const pc::Video& v = pc::TheMachine().Vid();
  Snapshot s;
  for (int i = 0; i < v.Columns() * v.Rows() * 2; ++i)
    s.cells.push_back(pc::Peek(v.Segment(), static_cast<uint16_t>(i)));
  s.column = rtl::crt::WhereX();
  s.row = rtl::crt::WhereY();
  s.attr = rtl::crt::Crt().textAttr;
  return s;
}

// Fills the whole screen with one character in one attribute; the window and
// the attribute are left as they were.
inline void Fill(uint8_t c, uint8_t attr) {
  const pc::Video& v = pc::TheMachine().Vid();
  for (int i = 0; i < v.Columns() * v.Rows(); ++i) {
    pc::Poke(v.Segment(), static_cast<uint16_t>(i * 2), c);
    pc::Poke(v.Segment(), static_cast<uint16_t>(i * 2 + 1), attr);
  }
}

}  // namespace screen

// A machine with the console unit and the emulator started.
class ConsoleTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    rtl::crt::StartCrt();
    console::StartAnsi();
    rtl::crt::ClrScr();
  }
  // Bytes as the door's output path hands them over, in texts of at most 255.
  static void Feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::string_view part = bytes.substr(0, rtl::PString::kMax);
      console::AnsiWrite(rtl::PString(part));
      bytes.remove_prefix(part.size());
    }
  }
  static void At(int column, int row) {
    rtl::crt::GotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
  }
};
