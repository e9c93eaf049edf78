// What a cell and the board look like: the display settings, entering the graphics mode,
// DrawCell and RedrawBoard.
#pragma once

#include <cstdint>
#include <vector>

#include "display/marks.h"
#include "display/palette.h"
#include "model/board.h"
#include "platform/kit.h"

namespace korvane::display {

struct Settings {
  std::int16_t cellSize = 0;        // edge of a cell in pixels; 24 once InitDisplay has run
  std::int16_t gapOffset = 0;       // inset of a cell's background box at its top and left (F2)
  std::int16_t backgroundMode = 0;  // empty cells: 0 plain, 1 column stripes (F1)
  std::int16_t gemBackdrop = 0;     // non-zero: a gem's cell gets its background box first
  // The player's picture options, off unless asked for; they never change during a run.
  Marks marks = Marks::Off;                      // a silhouette of its own on each gem value
  GemColours gemColours = GemColours::Standard;  // the gem ramps' colours
};

// What the player chose for the picture; copied into the Settings before the display starts.
struct PictureOptions {
  Marks marks = Marks::Off;
  GemColours gemColours = GemColours::Standard;
};

// RedrawBoard's force flag: only the cells holding something, or all 400.
enum class Force { Off = 0, On = 1 };

// Enters the 640x480 mode, sets cellSize from its height, builds and loads the game palette.
void InitDisplay(Settings& settings, PaletteBuffer& paletteBuffer, platform::Kit& kit);

// Draws cell (row, col) for a value: 0 empty, 1..9 a gem, 99 the marker; other values nothing.
// Reads only the settings, never the board: the caller passes what the cell is to show.
void DrawCell(platform::Kit& kit, const Settings& settings, model::CellValue value, int row, int col);

// Draws the board column by column from the left, each column from the top.
void RedrawBoard(platform::Kit& kit, const Settings& settings, const model::Board& board, Force force);

// The board repainted in a look: the picture clearing the board's square, one pixel beyond it
// included ((0, 0) to (edge, edge), colour 0), then RedrawBoard with Force::On leaves, with
// every pixel written once. Each look's cells are drawn that way once, into tiles kept here,
// and put in place; a look whose cells would not stay inside their squares is drawn plainly.
class BoardRepaint {
 public:
  void Repaint(platform::Kit& kit, const Settings& settings, const model::Board& board);

 private:
  // A cell's pixels: an empty one, a gem 1..9, the marker, any other value (nothing drawn),
  // each in an odd and an even column (the stripes).
  static constexpr int kKinds = 12;
  static constexpr int kMaxCell = 24;
  // A tile's rows are this far apart, so no row of a tile straddles two cache lines.
  static constexpr int kTileStride = 32;
  struct Look {
    Settings settings;
    bool drawable = false;
    alignas(64) std::uint8_t tiles[kKinds][2][kMaxCell * kTileStride] = {};
  };
  const Look& LookFor(const Settings& settings);

  std::vector<Look> looks_;
};

}  // namespace korvane::display
