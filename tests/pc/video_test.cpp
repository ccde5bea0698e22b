#include "pc/video.h"

#include <string>

#include "pc/abi/bda.h"
#include "pc/cpu.h"
#include "support/fixture.h"

namespace {

using pc::Regs;
using pc::VideoAdapter;

class VideoTest : public MachineTest {
 protected:
  pc::Video& Vid() { return pc::TheMachine().Vid(); }
  void BootWith(VideoAdapter adapter) {
    auto config = pc::MachineConfig::ForTests();
    config.video = adapter;
    Boot(config);
  }
  static Regs Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::Intr(0x10, r);
    return r;
  }
  static void Type(const std::string& text) {
    for (char c : text) Int10(0x0E00 | static_cast<uint8_t>(c));
  }
  std::string RowText(int row, int from = 0, int count = 80) {
    std::string s;
    for (int c = from; c < from + count; ++c) s += static_cast<char>(Vid().CharAt(row, c));
    return s;
  }
  static void GotoRowColumn(uint8_t row, uint8_t column) { Int10(0x0200, 0, 0, row << 8 | column); }
  static uint16_t CursorWord() { return pc::PeekW(0x40, pc::bda::CursorPositions); }
  // Fills the screen with row letters: row r is all 'A'+r in attribute r+1.
  void FillRows() {
    for (int r = 0; r < Vid().Rows(); ++r) {
      for (int c = 0; c < 80; ++c) {
        pc::Poke(0xB800, static_cast<uint16_t>((r * 80 + c) * 2), static_cast<uint8_t>('A' + r));
        pc::Poke(0xB800, static_cast<uint16_t>((r * 80 + c) * 2 + 1), static_cast<uint8_t>(r + 1));
      }
    }
  }
};

TEST_F(VideoTest, EachAdapterBootsInItsTextMode) {
  struct Case {
    VideoAdapter adapter;
    uint8_t mode;
    uint16_t segment, crtc, cursor;
    uint8_t rowsMinusOne, charHeight;  // BDA fields an EGA or VGA BIOS keeps
    bool egaAnswers, vgaAnswers;
  };
  const Case cases[] = {
      {VideoAdapter::Vga, 3, 0xB800, 0x3D4, 0x0607, 24, 16, true, true},
      {VideoAdapter::Ega, 3, 0xB800, 0x3D4, 0x0607, 24, 14, true, false},
      {VideoAdapter::Cga, 3, 0xB800, 0x3D4, 0x0607, 0, 0, false, false},
      {VideoAdapter::Mono, 7, 0xB000, 0x3B4, 0x0B0C, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    BootWith(c.adapter);
    const auto name = static_cast<int>(c.adapter);
    EXPECT_EQ(Vid().Mode(), c.mode) << name;
    EXPECT_EQ(Vid().Segment(), c.segment) << name;
    EXPECT_EQ(Vid().Rows(), 25) << name;
    EXPECT_EQ(Vid().Columns(), 80) << name;
    EXPECT_EQ(pc::Peek(0x40, pc::bda::VideoMode), c.mode) << name;
    EXPECT_EQ(pc::PeekW(0x40, pc::bda::VideoColumns), 80) << name;
    EXPECT_EQ(pc::PeekW(0x40, pc::bda::VideoPageSize), 0x1000) << name;
    EXPECT_EQ(pc::PeekW(0x40, pc::bda::CrtcPort), c.crtc) << name;
    EXPECT_EQ(pc::PeekW(0x40, pc::bda::CursorShape), c.cursor) << name;
    EXPECT_EQ(pc::Peek(0x40, pc::bda::VideoRowsMinusOne), c.rowsMinusOne) << name;
    EXPECT_EQ(pc::PeekW(0x40, pc::bda::CharacterHeight), c.charHeight) << name;
    EXPECT_EQ(pc::PeekW(c.segment, 0), 0x0720) << name;
    EXPECT_EQ(pc::PeekW(c.segment, 80 * 25 * 2 - 2), 0x0720) << name;

    // The door's adapter test: the EGA information call changes CX.
    const Regs ega = Int10(0x1200, 0x0010, 0xFFFF);
    EXPECT_EQ(ega.cx != 0xFFFF, c.egaAnswers) << name;
    if (c.egaAnswers) {
      EXPECT_EQ(ega.Bh(), 0) << name;  // colour
      EXPECT_EQ(ega.Bl(), 3) << name;  // 256K
    }
    const Regs dcc = Int10(0x1A00);
    EXPECT_EQ(dcc.Al() == 0x1A, c.vgaAnswers) << name;
    if (c.vgaAnswers) {
      EXPECT_EQ(dcc.bx, 0x0008) << name;
    }

    const Regs mode = Int10(0x0F00);
    EXPECT_EQ(mode.Al(), c.mode) << name;
    EXPECT_EQ(mode.Ah(), 80) << name;
    EXPECT_EQ(mode.Bh(), 0) << name;
  }
}

TEST_F(VideoTest, ModeSetClearsUnlessBitSevenAndOnlyForModesTheAdapterHas) {
  pc::PokeW(0xB800, 0, 0x1E41);
  Int10(0x0083);  // mode 3, keep memory
  EXPECT_EQ(Vid().CharAt(0, 0), 'A');
  EXPECT_EQ(Vid().AttrAt(0, 0), 0x1E);
  EXPECT_EQ(Int10(0x0F00).Al(), 0x83);  // the kept-memory bit shows
  GotoRowColumn(5, 5);
  Int10(0x0003);
  EXPECT_EQ(Vid().CharAt(0, 0), ' ');
  EXPECT_EQ(Vid().AttrAt(0, 0), 0x07);
  EXPECT_EQ(CursorWord(), 0);
  EXPECT_EQ(Int10(0x0F00).Al(), 3);

  Int10(0x0001);  // 40 columns
  EXPECT_EQ(Vid().Columns(), 40);
  EXPECT_EQ(pc::PeekW(0x40, pc::bda::VideoPageSize), 0x0800);
  Int10(0x0007);
  EXPECT_EQ(Vid().Mode(), 7);
  EXPECT_EQ(Vid().Segment(), 0xB000);

  BootWith(VideoAdapter::Mono);
  Int10(0x0003);
  EXPECT_EQ(Vid().Mode(), 7);  // an MDA has no colour mode
  BootWith(VideoAdapter::Cga);
  Int10(0x0007);
  EXPECT_EQ(Vid().Mode(), 3);
  Int10(0x0013);  // graphics: not built
  EXPECT_EQ(Vid().Mode(), 3);
}

TEST_F(VideoTest, DirectWritesAreWhatTheScreenShows) {
  pc::Poke(0xB800, (2 * 80 + 3) * 2, 0xDB);
  pc::Poke(0xB800, (2 * 80 + 3) * 2 + 1, 0x4F);
  EXPECT_EQ(Vid().CharAt(2, 3), 0xDB);
  EXPECT_EQ(Vid().AttrAt(2, 3), 0x4F);
  EXPECT_EQ(Vid().CharAt(25, 0), ' ');  // outside the screen
  EXPECT_EQ(Vid().CharAt(0, 80), ' ');
}

TEST_F(VideoTest, CursorShapeAndPosition) {
  Int10(0x0100, 0, 0x2000);  // hidden
  EXPECT_EQ(Vid().Cursor().startLine, 0x20);
  EXPECT_EQ(Vid().Cursor().endLine, 0);
  Int10(0x0100, 0, 0x0007);  // block
  EXPECT_EQ(pc::PeekW(0x40, pc::bda::CursorShape), 0x0007);

  GotoRowColumn(24, 79);
  EXPECT_EQ(CursorWord(), 0x184F);
  const Regs r = Int10(0x0300);
  EXPECT_EQ(r.dx, 0x184F);
  EXPECT_EQ(r.cx, 0x0007);
  EXPECT_EQ(Vid().Cursor().row, 24);
  EXPECT_EQ(Vid().Cursor().column, 79);

  // Each page keeps its own cursor; the shown one is the displayed page's.
  Int10(0x0200, 0x0100, 0, 0x0203);
  EXPECT_EQ(Int10(0x0300, 0x0100).dx, 0x0203);
  EXPECT_EQ(Vid().Cursor().row, 24);
  Int10(0x0501);
  EXPECT_EQ(Vid().Cursor().row, 2);
  EXPECT_EQ(pc::PeekW(0x40, pc::bda::VideoPageStart), 0x1000);
  pc::PokeW(0xB800, 0x1000, 0x0758);
  EXPECT_EQ(Vid().CharAt(0, 0), 'X');
}

TEST_F(VideoTest, TeletypeMovesLikeATerminalAndScrollsAtTheBottom) {
  Type("ab\rX\n");
  EXPECT_EQ(RowText(0, 0, 3), "Xb ");
  EXPECT_EQ(CursorWord(), 0x0101);  // LF keeps the column
  Type("\r\b\bcd\b");
  EXPECT_EQ(RowText(1, 0, 3), "cd ");
  EXPECT_EQ(CursorWord(), 0x0101);
  Type("\x07");  // BEL rings and moves nothing
  EXPECT_EQ(CursorWord(), 0x0101);
  EXPECT_EQ(Vid().CharAt(1, 1), 'd');

  // The character's attribute stays that of the cell.
  pc::Poke(0xB800, 81 * 2 + 1, 0x1F);
  GotoRowColumn(1, 1);
  Type("Q");
  EXPECT_EQ(Vid().AttrAt(1, 1), 0x1F);

  // Wrap at column 80, scroll at the last row with the cursor cell's attribute.
  GotoRowColumn(24, 78);
  pc::Poke(0xB800, (24 * 80) * 2 + 1, 0x30);
  Type("yz");
  EXPECT_EQ(CursorWord(), 0x1800);
  EXPECT_EQ(RowText(23, 78, 2), "yz");
  EXPECT_EQ(RowText(0, 0, 3), "cQ ");  // row 1 moved up
  EXPECT_EQ(Vid().AttrAt(24, 40), 0x30);
  EXPECT_EQ(Vid().CharAt(24, 0), ' ');
  Type("\n");
  EXPECT_EQ(RowText(22, 78, 2), "yz");
  EXPECT_EQ(CursorWord(), 0x1800);
}

TEST_F(VideoTest, ScrollWindows) {
  struct Case {
    uint8_t function, lines;
    pc::TextWindow window;
    const char* column5;  // down column 5, rows 0-9; '.' a blank row
  };
  const Case cases[] = {
      {0x06, 1, {2, 3, 6, 9}, "ABDEFG.HIJ"},
      {0x06, 2, {2, 3, 6, 9}, "ABEFG..HIJ"},
      {0x07, 1, {2, 3, 6, 9}, "AB.CDEFHIJ"},
      {0x06, 0, {2, 3, 6, 9}, "AB.....HIJ"},      // 0: the whole window
      {0x07, 9, {2, 3, 6, 9}, "AB.....HIJ"},      // more than it has
      {0x06, 1, {8, 0, 200, 200}, "ABCDEFGHJK"},  // clipped at the screen
  };
  constexpr uint8_t kBlankAttr = 0x1E;
  for (const Case& c : cases) {
    FillRows();
    const pc::TextWindow& w = c.window;
    Int10(c.function << 8 | c.lines, kBlankAttr << 8, w.top << 8 | w.left, w.bottom << 8 | w.right);
    for (int row = 0; row < 10; ++row) {
      const bool blank = c.column5[row] == '.';
      EXPECT_EQ(Vid().CharAt(row, 5), blank ? ' ' : c.column5[row])
          << int(c.function) << " " << int(c.lines) << " row " << row;
      EXPECT_EQ(Vid().AttrAt(row, 5), blank ? kBlankAttr : c.column5[row] - 'A' + 1);
    }
    // Outside the window's columns nothing moves.
    if (w.left > 0) {
      EXPECT_EQ(Vid().CharAt(3, w.left - 1), 'D');
    }
    if (w.right < 79) {
      EXPECT_EQ(Vid().CharAt(3, w.right + 1), 'D');
    }
  }
  // The last row comes free when the window reaches the bottom.
  EXPECT_EQ(Vid().CharAt(24, 0), ' ');
  EXPECT_EQ(Vid().CharAt(23, 0), 'Y');
}

TEST_F(VideoTest, WriteAndReadCellsAtTheCursor) {
  GotoRowColumn(0, 78);
  Int10(0x0941, 0x001E, 4);  // four 'A' in yellow on blue, across the row end
  EXPECT_EQ(RowText(0, 78, 2), "AA");
  EXPECT_EQ(RowText(1, 0, 3), "AA ");
  EXPECT_EQ(Vid().AttrAt(1, 1), 0x1E);
  EXPECT_EQ(CursorWord(), 0x004E);  // the cursor stays
  Int10(0x0A42, 0x0070, 1);         // character only
  EXPECT_EQ(Int10(0x0800).ax, 0x1E42);
}

TEST_F(VideoTest, EightLineFontGivesFortyThreeOrFiftyRowsAndBack) {
  struct Case {
    VideoAdapter adapter;
    uint8_t tallRows;
    uint16_t tallPageSize;
    uint16_t backFunction;  // the font that gives 25 rows again
  };
  const Case cases[] = {
      {VideoAdapter::Vga, 50, 0x2000, 0x1114},
      {VideoAdapter::Ega, 43, 0x1B00, 0x1111},
  };
  for (const Case& c : cases) {
    BootWith(c.adapter);
    Int10(0x0003);
    Int10(0x1112);
    EXPECT_EQ(Vid().Rows(), c.tallRows);
    EXPECT_EQ(pc::Peek(0x40, pc::bda::VideoRowsMinusOne), c.tallRows - 1);
    EXPECT_EQ(pc::PeekW(0x40, pc::bda::CharacterHeight), 8);
    EXPECT_EQ(pc::PeekW(0x40, pc::bda::VideoPageSize), c.tallPageSize);
    const Regs info = Int10(0x1130);
    EXPECT_EQ(info.cx, 8);
    EXPECT_EQ(info.Dl(), c.tallRows - 1);

    // The teletype scrolls at the new last row.
    GotoRowColumn(c.tallRows - 1, 0);
    Type("x\n");
    EXPECT_EQ(Vid().CharAt(c.tallRows - 2, 0), 'x');
    EXPECT_EQ(CursorWord(), (c.tallRows - 1) << 8 | 1);

    Int10(c.backFunction);
    EXPECT_EQ(Vid().Rows(), 25);
    EXPECT_EQ(pc::PeekW(0x40, pc::bda::VideoPageSize), 0x1000);
    Int10(0x1112);
    Int10(0x0003);  // a mode set gives 25 rows too
    EXPECT_EQ(Vid().Rows(), 25);
  }
  // The EGA has no 16-line font; a CGA has no font service at all.
  BootWith(VideoAdapter::Ega);
  Int10(0x1114);
  EXPECT_EQ(pc::PeekW(0x40, pc::bda::CharacterHeight), 14);
  BootWith(VideoAdapter::Cga);
  Int10(0x1112);
  EXPECT_EQ(Vid().Rows(), 25);
}

TEST_F(VideoTest, VgaScanLinesChooseTheNextModesRows) {
  EXPECT_EQ(Int10(0x1201, 0x0030).Al(), 0x12);  // 350 lines
  Int10(0x0003);
  EXPECT_EQ(pc::PeekW(0x40, pc::bda::CharacterHeight), 14);
  Int10(0x1112);
  EXPECT_EQ(Vid().Rows(), 43);
  Int10(0x1202, 0x0030);  // 400 lines
  Int10(0x0003);
  Int10(0x1112);
  EXPECT_EQ(Vid().Rows(), 50);
}

}  // namespace
