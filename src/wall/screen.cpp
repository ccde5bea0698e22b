#include "door/output.h"
#include "wall/wall.h"

namespace wall {

namespace {
constexpr uint8_t kBoxWidth = 77;  // dashes between the corners of the box
constexpr uint8_t kBorderColumn = 79;
constexpr uint8_t kFirstEntryRow = 6;

// The door's name in four rows of art, 77, 77, 78 and 78 columns wide.
constexpr const char* kLogo[] = {
    R"art(@X01    ____     ____    ____       _     __      __   _        ____    ____     )art",
    R"art(@X05   / ___)   / ___)  |  _ \     / \    \ \ /\ / /  | |      | ___)  |  _ \    )art",
    R"art(@X02   \___ \  ( (___   |    /    / _ \    \ V  V /   | |__    | __)   |    /     )art",
    R"art(@X03   (____/   \____)  |_|\_\   /_/ \_\    \_/\_/    |____|   |____)  |_|\_\     @X01)art",
};
// The bottom edge of the logo and top of the box, 70 and 10 columns: "." in
// columns 1 and 79, a space in 80 so that the wrap leaves the cursor at the
// start of the next row; the letters' tails hang into it.
constexpr const char* kEdge[] = {
    R"art(@X01.------@X03/@X01------------------@X03\@X01-------------------------------------------)art",
    R"art(@X01---@X03\@X01----. )art"};

}  // namespace

rtl::PString BoxLine(char left, char right) {
  return rtl::PString::Of(left) + rtl::PString::Of('-', kBoxWidth) + right;
}

void ShowLogo() {
  door::ClearScreen();
  door::SetColor(1);
  for (const char* line : kLogo) door::SendLine(line);
  for (const char* piece : kEdge) door::SendText(piece);
}

void DrawWallFrame() {
  door::SetColor(1);
  door::SendLine(BoxLine('|', '|'));
  door::SendLine(BoxLine('`', '\''));
  door::SetColor(1);
  for (uint8_t row = kFirstEntryRow; row < kFirstEntryRow + kEntries; ++row) {
    door::GotoXY(kBorderColumn, row);
    door::SendText("|");
  }
}

}  // namespace wall
