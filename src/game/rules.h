// The board rules: finding, flashing and scoring triples, clearing them and letting gems fall.
// They reach the screen only through a BoardView, so the stream of draws can be recorded.
#pragma once

#include <cstdint>
#include <optional>

#include "game/commands.h"
#include "model/board.h"

namespace korvane::game {

// The board's types belong to the layer below; the game uses them by their own names.
using model::Board;
using model::CellValue;
using model::kBoardSize;
using model::kLowestPieceRow;
using model::kMarker;
using model::MatchMarks;
using model::Piece;
using model::PiecePosition;
using model::Wrap16;
using model::WrapAdd32;

struct Game;

// The lines of a triple, in the order FindMatches tests them.
enum class TripleLine : std::uint8_t { Vertical, Horizontal, FallingDiagonal, RisingDiagonal };

// A triple as FindMatches scored it.
struct FoundTriple {
  CellValue value = 0;
  TripleLine line = TripleLine::Vertical;
  std::uint32_t points = 0;
  bool operator==(const FoundTriple&) const = default;
};

// What the rules need of the screen: draw one cell with a value, and the 0.3 s flash pause.
class BoardView {
 public:
  virtual ~BoardView() = default;
  virtual void DrawCell(CellValue value, int row, int col) = 0;
  virtual void Pause() = 0;
  // A triple has been scored; for whoever tells the player, drawing needs nothing here.
  virtual void TripleScored(const FoundTriple& triple) { (void)triple; }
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

// What a command did to the falling piece.
enum class MoveOutcome {
  Moved,             // the position changed: the cells it left are repainted empty
  Cycled,            // the gems changed places; the position stayed
  Blocked,           // a move into the edge or a gem, ignored without a message
  Landed,            // Down found the piece resting: it is to be written into the board
  NotAPieceCommand,  // the command is not about the piece's place or order
};

// The piece's movement rules, drawing nothing: Left and Right move when the three cells beside
// the piece are empty and inside the board, Up cycles the gems, Down steps one row or finds
// the piece resting on row 20 or on a gem. Other commands give NotAPieceCommand.
MoveOutcome MovePiece(const Board& board, Piece& piece, PiecePosition& position, Command command);

// Writes the piece into the board where it stands (nothing is drawn: it is on the screen
// already) and resolves the landing.
void LandPiece(Game& game, const PiecePosition& position, BoardView& view);

}  // namespace korvane::game
