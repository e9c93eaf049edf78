// Cell and board drawing.
#include "display/board_draw.h"

#include <cmath>
#include <cstring>
#include <memory>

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

namespace {

// Which of BoardRepaint's tiles a value shows.
int KindOf(model::CellValue value) {
  if (value >= 0 && value <= 9) return value;
  return value == model::kMarker ? 10 : 11;
}

constexpr model::CellValue kKindValue[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, model::kMarker, 10};

bool SameLook(const Settings& a, const Settings& b) {
  return a.cellSize == b.cellSize && a.gapOffset == b.gapOffset && a.backgroundMode == b.backgroundMode &&
         a.gemBackdrop == b.gemBackdrop && a.marks == b.marks && a.gemColours == b.gemColours;
}

struct NoRetrace final : platform::RetraceSource {
  void WaitRetrace() override {}
};

}  // namespace

const BoardRepaint::Look& BoardRepaint::LookFor(const Settings& settings) {
  for (const Look& look : looks_) {
    if (SameLook(look.settings, settings)) return look;
  }
  // A game has four looks; anything beyond is kept too, it is small.
  Look& look = looks_.emplace_back();
  look.settings = settings;
  const int c = settings.cellSize;
  if (c < 1 || c > kMaxCell || c * model::kBoardSize > platform::kScreenHeight) return look;
  // Each kind drawn in cells (1, 1) and (1, 2) of a cleared scratch screen, as the plain
  // repaint draws it over the cleared board; its pixels must stay inside the cell's square.
  auto screen = std::make_unique<platform::Screen>();
  NoRetrace noRetrace;
  platform::Kit kit(*screen, noRetrace);
  for (int kind = 0; kind < kKinds; ++kind) {
    for (int parity = 0; parity < 2; ++parity) {
      const int col = 2 - parity;  // column 2 is even, column 1 odd
      const int x0 = (col - 1) * c;
      screen->pixels.fill(0);
      screen->drawn.Clear();
      DrawCell(kit, settings, kKindValue[kind], 1, col);
      const platform::DrawnBox& box = screen->drawn;
      if (!box.Empty() && (box.left < x0 || box.top < 0 || box.right > x0 + c - 1 || box.bottom > c - 1)) return look;
      for (int y = 0; y < c; ++y)
        std::memcpy(&look.tiles[kind][parity][y * kTileStride], &screen->Pixel(x0, y), static_cast<std::size_t>(c));
    }
  }
  look.drawable = true;
  return look;
}

void BoardRepaint::Repaint(platform::Kit& kit, const Settings& settings, const model::Board& board) {
  const int c = settings.cellSize;
  const int edge = model::kBoardSize * c;
  const Look& look = LookFor(settings);
  if (!look.drawable) {
    kit.KitFillBox(DrawMode::Set, 0, 0, 0, edge, edge);
    RedrawBoard(kit, settings, board, Force::On);
    return;
  }
  // The cells cover the square but for its last column and row (the row lies below the screen).
  const std::uint8_t* tiles[model::kBoardSize * model::kBoardSize];
  for (int row = 1; row <= model::kBoardSize; ++row) {
    for (int col = 1; col <= model::kBoardSize; ++col)
      tiles[(row - 1) * model::kBoardSize + col - 1] = look.tiles[KindOf(board(row, col))][col % 2 == 0 ? 0 : 1];
  }
  kit.PutTiles(tiles, c, kTileStride, model::kBoardSize, model::kBoardSize, 0, 0);
  kit.KitFillBox(DrawMode::Set, 0, edge, 0, edge, edge);
  kit.KitFillBox(DrawMode::Set, 0, 0, edge, edge, edge);
}

}  // namespace korvane::display
