// Match finding and scoring, clearing and collapse.
#include "game/rules.h"

#include "game/game.h"

namespace korvane::game {

namespace {

// The four lines through a centre cell, in the order they are tested.
struct Direction {
  int dRow1, dCol1;  // first neighbour
  int dRow2, dCol2;  // second neighbour
  std::uint32_t factor;
};

constexpr Direction kDirections[4] = {
    {-1, 0, +1, 0, 10},    // vertical: above, below
    {0, -1, 0, +1, 20},    // horizontal: left, right
    {-1, -1, +1, +1, 50},  // falling diagonal: upper left, lower right
    {+1, -1, -1, +1, 50},  // rising diagonal: lower left, upper right
};

}  // namespace

bool FindMatches(Game& game, BoardView& view) {
  bool found = false;
  const Board& board = game.board;
  for (int r = 1; r <= kBoardSize; ++r) {
    for (int c = 1; c <= kBoardSize; ++c) {
      const CellValue v = board(r, c);
      if (v == 0) continue;
      for (int line = 0; line < 4; ++line) {
        const Direction& d = kDirections[line];
        const int r1 = r + d.dRow1, c1 = c + d.dCol1, r2 = r + d.dRow2, c2 = c + d.dCol2;
        if (board(r1, c1) != v || board(r2, c2) != v) continue;
        MarkTriple(game, view, r1, c1, r2, c2, r, c);
        found = true;
        // dropMatchCount x v x k at the 32 bits of score, after MarkTriple raised the count.
        const auto points = static_cast<std::uint32_t>(game.dropMatchCount) * static_cast<std::uint32_t>(v) * d.factor;
        game.score = WrapAdd32(game.score, points);
        view.TripleScored({v, static_cast<TripleLine>(line), points});
      }
    }
  }
  return found;
}

void MarkTriple(Game& game, BoardView& view, int row1, int col1, int row2, int col2, int row3, int col3) {
  view.DrawCell(kMarker, row1, col1);
  view.DrawCell(kMarker, row2, col2);
  view.DrawCell(kMarker, row3, col3);
  view.Pause();
  view.DrawCell(game.board(row1, col1), row1, col1);
  view.DrawCell(game.board(row2, col2), row2, col2);
  view.DrawCell(game.board(row3, col3), row3, col3);
  view.Pause();
  game.marks(row1, col1) = 1;
  game.marks(row2, col2) = 1;
  game.marks(row3, col3) = 1;
  game.chainCount = Wrap16(game.chainCount + 1);
  game.dropMatchCount = Wrap16(game.dropMatchCount + 1);
}

void ClearMarked(Game& game, BoardView& view) {
  for (int r = 1; r <= kBoardSize; ++r) {
    for (int c = 1; c <= kBoardSize; ++c) {
      if (game.marks(r, c) == 0) continue;
      game.board(r, c) = 0;
      game.marks(r, c) = 0;
      view.DrawCell(0, r, c);
    }
  }
}

void CollapseColumns(Game& game, BoardView& view) {
  Board& board = game.board;
  for (int col = 1; col <= kBoardSize; ++col) {
    bool moved = true;
    while (moved) {
      moved = false;
      // Upwards, so the cell a gem has just left is the next one examined: one pass lowers
      // every gem with a gap below it by exactly one row.
      for (int row = kBoardSize; row >= 2; --row) {
        if (board(row, col) != 0 || board(row - 1, col) == 0) continue;
        board(row, col) = board(row - 1, col);
        view.DrawCell(board(row, col), row, col);
        board(row - 1, col) = 0;
        view.DrawCell(0, row - 1, col);
        moved = true;
      }
    }
  }
}

void ResolveLanding(Game& game, BoardView& view) {
  game.dropMatchCount = 0;
  while (FindMatches(game, view)) {
    ClearMarked(game, view);
    CollapseColumns(game, view);
  }
}

namespace {

// Gem values are positive, so the sum is 0 only when all three cells are empty.
int ColumnSum(const Board& board, int row, int col) {
  return board(row, col) + board(row + 1, col) + board(row + 2, col);
}

}  // namespace

MoveOutcome MovePiece(const Board& board, Piece& piece, PiecePosition& position, Command command) {
  const int row = position.pieceRow, col = position.pieceCol;
  switch (command) {
    case Command::MoveLeft:
      if (col <= 1 || ColumnSum(board, row, col - 1) != 0) return MoveOutcome::Blocked;
      position.pieceCol = Wrap16(col - 1);
      return MoveOutcome::Moved;
    case Command::MoveRight:
      if (col >= kBoardSize || ColumnSum(board, row, col + 1) != 0) return MoveOutcome::Blocked;
      position.pieceCol = Wrap16(col + 1);
      return MoveOutcome::Moved;
    case Command::Cycle:
      piece = Piece{piece[1], piece[2], piece[0]};
      return MoveOutcome::Cycled;
    case Command::Down:
      // Kept as the original: Down on a resting piece lands it, so landing takes one more
      // press. With the piece at its lowest the cell tested is in the empty border row 21.
      if (row >= kLowestPieceRow || board(row + 3, col) != 0) return MoveOutcome::Landed;
      position.pieceRow = Wrap16(row + 1);
      return MoveOutcome::Moved;
    default:
      return MoveOutcome::NotAPieceCommand;
  }
}

void LandPiece(Game& game, const PiecePosition& position, BoardView& view) {
  for (int k = 0; k < 3; ++k) {
    game.board(position.pieceRow + k, position.pieceCol) = game.piece[static_cast<std::size_t>(k)];
  }
  ResolveLanding(game, view);
}

}  // namespace korvane::game
