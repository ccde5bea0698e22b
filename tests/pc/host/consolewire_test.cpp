// The messages between a node and the sysop's console: the screen as the
// console rebuilds it from what the node sent, in whatever pieces it came.
#include "pc/host/consolewire.h"

#include <gtest/gtest.h>

namespace {

namespace wire = pc::wire;

pc::ScreenFrame Frame(int rows, int columns) {
  pc::ScreenFrame f;
  f.rows = rows;
  f.columns = columns;
  f.cells.resize(static_cast<size_t>(rows * columns));
  // The multiplier is odd, so the low 16 bits differ for every index below 65536 and a cell put in
  // the wrong place shows.
  for (size_t i = 0; i < f.cells.size(); ++i) f.cells[i] = static_cast<uint16_t>(i * 2654435761u);
  f.cursor = {79, 24, 6, 7};
  return f;
}

TEST(ConsoleWireTest, TheConsoleRebuildsTheScreenFromPiecesOfAnySize) {
  pc::ScreenFrame sent = Frame(25, 80);
  std::string stream;
  wire::AppendScreen(stream, sent);
  sent.cells[0] = 0x1F41;
  // 1999 is the last cell, 25 * 80 - 1; with cell 0 the update touches both ends of the screen.
  sent.cells[1999] = 0x4E20;
  sent.cursor = {3, 12, 0x20, 0};
  wire::AppendCells(stream, sent, {0, 1999});
  wire::Append(stream, wire::Type::Bell);

  // Pieces of 1 and 7 bytes cut through the messages; the last size brings all three of them at
  // once.
  for (size_t piece : {size_t{1}, size_t{7}, stream.size()}) {
    SCOPED_TRACE(piece);
    wire::Reader reader;
    pc::ScreenFrame shown;
    std::vector<wire::Type> types;
    wire::Type type;
    std::string payload;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.Feed(stream.data() + at, std::min(piece, stream.size() - at));
      // A piece may finish no message or several, so the reader is drained before the next feed.
      while (reader.Next(type, payload)) {
        types.push_back(type);
        if (type == wire::Type::Screen) {
          ASSERT_TRUE(wire::ApplyScreen(payload, shown));
        } else if (type == wire::Type::Cells) {
          ASSERT_TRUE(wire::ApplyCells(payload, shown));
        }
      }
    }
    EXPECT_EQ(types, (std::vector{wire::Type::Screen, wire::Type::Cells, wire::Type::Bell}));
    EXPECT_EQ(shown.cells, sent.cells);
    EXPECT_EQ(shown.rows, 25);
    EXPECT_EQ(shown.cursor.row, 12);
    EXPECT_EQ(shown.cursor.startLine, 0x20);
  }
}

TEST(ConsoleWireTest, WhatNoNodeSendsIsRefused) {
  pc::ScreenFrame shown = Frame(25, 80);
  std::string cells;
  pc::ScreenFrame wider = Frame(50, 80);
  wire::AppendCells(cells, wider, {3000});  // beyond a 25-row screen
  // The payload follows a type byte and four length bytes, which ApplyCells does not take.
  EXPECT_FALSE(wire::ApplyCells(std::string_view(cells).substr(5), shown));
  EXPECT_FALSE(wire::ApplyScreen(std::string_view("\x19\x50\x00", 3), shown));  // no cells

  wire::Reader reader;
  // The length is little-endian: 0x00020001 is 131073. No payload follows, so the header alone has
  // to break the reader.
  const char tooLong[] = {'S', '\x01', '\x00', '\x02', '\x00'};  // 128 KiB + 1
  reader.Feed(tooLong, sizeof tooLong);
  wire::Type type;
  std::string payload;
  EXPECT_FALSE(reader.Next(type, payload));
  EXPECT_TRUE(reader.Broken());
}

}  // namespace
