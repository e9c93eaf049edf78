// Cell and board drawing.
#include "display/board_draw.h"

#include <cmath>

namespace korvane::display {

using platform::DrawMode;

namespace {
// The flash marker: arms of 8 pixels either side of the centre, 1 pixel either side of it thick.
constexpr int kMarkerArm = 8;
constexpr int kMarkerHalfThickness = 1;
}  // namespace

void InitDisplay(Settings& settings, PaletteBuffer& paletteBuffer, platform::Kit& kit) {
  kit.KitQueryAdapter();
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  // 479 / 20 = 23.95 gives 24; halves go to the even neighbour.
  settings.cellSize = static_cast<std::int16_t>(std::nearbyint(kit.KitMaxY() / 20.0));
  BuildGamePalette(paletteBuffer, kit, settings.gemColours);
}

void DrawCell(platform::Kit& kit, const Settings& settings, model::CellValue value, int row, int col) {
  const int c = settings.cellSize, h = c / 2;
  const int x0 = (col - 1) * c, y0 = (row - 1) * c;
  const int x1 = x0 + c - 1, y1 = y0 + c - 1;
  auto backgroundBox = [&] {
    const int inset = settings.gapOffset;
    if (settings.backgroundMode == 0) {
      kit.KitFillBox(DrawMode::Set, kColourPlain, x0 + inset, y0 + inset, x1, y1);
    } else if (settings.backgroundMode == 1) {
      kit.KitFillBox(DrawMode::Set, kColourPlain - col % 2, x0 + inset, y0 + inset, x1, y1);
    }
  };
  if (value == 0) {
    backgroundBox();
  } else if (value >= 1 && value <= 9) {
    if (settings.gemBackdrop != 0) backgroundBox();
    // Discs one pixel smaller each, from shade 0 at the rim to shade h - 1 at the centre.
    kit.DrawNestedDiscs(16 * value, x0 + h, y0 + h, h - 1, h);
    if (settings.marks == Marks::On) DrawMark(kit, value, c, settings.gemColours, x0 + h, y0 + h);
  } else if (value == model::kMarker) {
    // A plus 17 pixels long and 3 thick, whatever the cell size; the gem shows around it.
    const int cx = x0 + h, cy = y0 + h;
    for (int j = -kMarkerHalfThickness; j <= kMarkerHalfThickness; ++j) {
      kit.KitDrawLine(DrawMode::Set, kColourMarker, cx - kMarkerArm, cy + j, cx + kMarkerArm, cy + j);
      kit.KitDrawLine(DrawMode::Set, kColourMarker, cx + j, cy - kMarkerArm, cx + j, cy + kMarkerArm);
    }
  }
  // Any other value (a loaded 10..255) paints nothing; the cell keeps its pixels.
}

void RedrawBoard(platform::Kit& kit, const Settings& settings, const model::Board& board, Force force) {
  for (int col = 1; col <= model::kBoardSize; ++col) {
    for (int row = 1; row <= model::kBoardSize; ++row) {
      if (board(row, col) != 0 || force == Force::On) DrawCell(kit, settings, board(row, col), row, col);
    }
  }
}

}  // namespace korvane::display
