// The board rules: finding, flashing and scoring triples, clearing them and letting gems fall.
// They reach the screen only through a BoardView, so the stream of draws can be recorded.
#pragma once

#include "game/board.h"

namespace korvane::game {

struct Game;

// What the rules need of the screen: draw one cell with a value, and the 0.3 s flash pause.
class BoardView {
 public:
  virtual ~BoardView() = default;
  virtual void DrawCell(CellValue value, int row, int col) = 0;
  virtual void Pause() = 0;
};

constexpr double kFlashPauseSeconds = 0.3;

// Scans the whole board once, flashing, marking and scoring every triple; true if it found one.
// Never changes the board, so every test sees the board as the scan began.
bool FindMatches(Game& game, BoardView& view);

// Flashes one triple (first neighbour, second neighbour, centre), marks it and counts it.
void MarkTriple(Game& game, BoardView& view, int row1, int col1, int row2, int col2, int row3, int col3);

// Empties every marked cell and resets its mark.
void ClearMarked(Game& game, BoardView& view);

// Lets every gem fall until it rests on a gem or on row 20, one row a pass, column by column.
void CollapseColumns(Game& game, BoardView& view);

// After a landing: reset the multiplier, then scan, clear and collapse until a scan finds nothing.
void ResolveLanding(Game& game, BoardView& view);

// Writes the piece into the board where it stands (nothing is drawn: it is on the screen
// already) and resolves the landing.
void LandPiece(Game& game, const PiecePosition& position, BoardView& view);

}  // namespace korvane::game
