// The spoken board's lines.
#include "game/describe.h"

#include <array>
#include <optional>

namespace korvane::game {

namespace {

// Builds the line spoken after a step from the game's state and the step's events, changing
// neither. DescribeStep is the entry: in Brief it asks BriefStep first, and an empty optional from
// there falls through to the longer wording. The helpers return fragments that their callers join,
// so punctuation is shared out between them: Rows and Where end without a full stop, Below and
// Counters with one. Board rows and columns count from 1, with row 1 at the top, and 0 marks an
// empty cell.
constexpr std::array<std::string_view, 9> kGemNames = {"red",   "yellow", "green",   "blue", "orange",
                                                       "white", "teal",   "magenta", "grey"};

// Rows(5, 5) gives "row 5" and Rows(5, 7) gives "rows 5 to 7".
std::string Rows(int first, int last) {
  if (first == last) return "row " + std::to_string(first);
  return "rows " + std::to_string(first) + " to " + std::to_string(last);
}

// The gems are named from top to bottom, the order in which DrawPiece draws them.
std::string PieceGems(const Piece& piece) {
  return GemName(piece[0]) + ", " + GemName(piece[1]) + ", " + GemName(piece[2]);
}

// pieceRow is the row of the top gem, so a piece at 7 fills "rows 7 to 9".
std::string Where(const PiecePosition& position) {
  return "column " + std::to_string(position.pieceCol) + ", " + Rows(position.pieceRow, position.pieceRow + 2);
}

// What lies under the piece in its column: the empty cells, then the first gem or the bottom.
std::string Below(const Board& board, const PiecePosition& position) {
  const int col = position.pieceCol;
  int row = position.pieceRow + 3;
  int empty = 0;
  // The row test comes first, so the board is not read below its last row. With pieceRow 5 and a
  // red gem in row 11, rows 8 to 10 are counted and the text is "Below it: 3 empty cells, then red
  // in row 11."
  while (row <= kBoardSize && board(row, col) == 0) {
    ++empty;
    ++row;
  }
  if (empty == 0) {
    return row > kBoardSize ? "It rests on the bottom." : "It rests on " + GemName(board(row, col)) + ".";
  }
  std::string text = "Below it: " + std::to_string(empty) + (empty == 1 ? " empty cell" : " empty cells");
  if (row > kBoardSize) return text + " to the bottom.";
  return text + ", then " + GemName(board(row, col)) + " in row " + std::to_string(row) + ".";
}

std::string PieceLine(const Game& game, const PiecePosition& position) {
  return PieceGems(game.piece) + ", in " + Where(position) + ". " + Below(game.board, position);
}

std::string Counters(const Game& game) {
  return "Score " + std::to_string(game.score) + ", " + std::to_string(game.chainCount) +
         (game.chainCount == 1 ? " triple." : " triples.");
}

std::string_view LineName(TripleLine line) {
  switch (line) {
    case TripleLine::Vertical:
      return "vertical";
    case TripleLine::Horizontal:
      return "horizontal";
    case TripleLine::FallingDiagonal:
    case TripleLine::RisingDiagonal:
      return "diagonal";
  }
  return "";
}

// The read key's answer: the column under the piece cell by cell, where the piece would land,
// and what the row under its bottom gem would then hold.
std::string ReadColumn(const Game& game, const PiecePosition& position) {
  const Board& board = game.board;
  const int col = position.pieceCol;
  std::string text = "Column " + std::to_string(col) + " under the piece:";
  const int top = position.pieceRow + 3;
  if (top > kBoardSize) text += " nothing, it is at the bottom.";
  // Equal neighbours are joined into one run: red, red, empty from row 12 reads "rows 12 to 13
  // red, row 14 empty". The loop has no step of its own because row jumps past the run at its end.
  for (int row = top; row <= kBoardSize;) {
    int end = row;
    const CellValue v = board(row, col);
    while (end + 1 <= kBoardSize && board(end + 1, col) == v) ++end;
    text += (row == top ? " " : ", ") + Rows(row, end) + " " + (v == 0 ? "empty" : GemName(v));
    row = end + 1;
  }
  if (top <= kBoardSize) text += ".";
  // A copy of the row sinks while the cell under the bottom gem is empty; the game itself does not
  // move. From pieceRow 5 with the first gem in row 11 it stops at 8, so the piece would land on
  // rows 8 to 10.
  int landRow = position.pieceRow;
  while (landRow < kLowestPieceRow && board(landRow + 3, col) == 0) ++landRow;
  const int bottom = landRow + 2;
  text += " It would land on " + Rows(landRow, bottom) + ". Row " + std::to_string(bottom) + " holds";
  int gems = 0;
  for (int c = 1; c <= kBoardSize; ++c) {
    // The piece's own column is skipped, since its bottom gem would fill that cell.
    if (c == col || board(bottom, c) == 0) continue;
    text += (gems++ == 0 ? " " : ", ") + GemName(board(bottom, c)) + " in column " + std::to_string(c);
  }
  return text + (gems == 0 ? " no other gem." : ".");
}

// The brief line's "row N": the row of the bottom gem, and what it rests on when the next
// Down lands it.
std::string BriefRow(const Board& board, const PiecePosition& position) {
  const int bottom = position.pieceRow + 2;
  std::string text = "row " + std::to_string(bottom);
  // This must return before the next test, which reads the row under the bottom gem and would
  // leave the board here.
  if (bottom >= kBoardSize) return text + ", bottom";
  if (board(bottom + 1, position.pieceCol) != 0) return text + ", on " + GemName(board(bottom + 1, position.pieceCol));
  return text;
}

// The short line of a step of the piece; nothing for the steps that say the whole line anyway.
std::optional<std::string> BriefStep(const Game& game, const PiecePosition& position, const StepEvents& events) {
  if (events.start) {
    return "Game on. Piece: " + PieceGems(game.piece) + ", column " + std::to_string(position.pieceCol) + ".";
  }
  const StepResult& result = events.result;
  if (!result.command) {
    if (events.key == kReadBoardKey) {
      return ReadBoard(game.board) + " Piece: " + PieceGems(game.piece) + ", in " + Where(position) + ".";
    }
    // Both have only one wording, which DescribeStep gives.
    if (events.key == kReadColumnKey || events.soundsOn) return std::nullopt;
    return "no command";
  }
  // A landing must leave before the switch: position then belongs to the next piece, and a Down
  // that landed would be told as that piece's row.
  if (result.move == MoveOutcome::Landed) return std::nullopt;
  switch (*result.command) {
    case Command::MoveLeft:
    case Command::MoveRight:
      if (result.move == MoveOutcome::Blocked) return "blocked";
      return "column " + std::to_string(position.pieceCol);
    case Command::Cycle:
    case Command::Refill:
      return PieceGems(game.piece);
    case Command::Down:
      return BriefRow(game.board, position);
    // Quit, Save, Load, Background and Gaps have no short form.
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string ReadBoard(const Board& board) {
  std::string text;
  for (int col = 1; col <= kBoardSize; ++col) {
    std::string column;
    for (int row = 1; row <= kBoardSize;) {
      if (board(row, col) == 0) {
        ++row;
        continue;
      }
      // A run ends at the next empty cell, so a gap splits the column: red in row 16, blue in 17
      // and green in 20 give "rows 16 to 17, red, blue; row 20, green".
      int end = row;
      while (end + 1 <= kBoardSize && board(end + 1, col) != 0) ++end;
      column += (column.empty() ? "" : "; ") + Rows(row, end);
      for (int r = row; r <= end; ++r) column += ", " + GemName(board(r, col));
      row = end + 1;
    }
    if (!column.empty()) {
      if (!text.empty()) text += ' ';
      text.append("Column ").append(std::to_string(col)).append(": ").append(column).append(".");
    }
  }
  return text.empty() ? "The board is empty." : text;
}

std::string GemName(CellValue value) {
  // Value 1 is the first name, at index 0. The range check keeps the index inside the nine names,
  // and a 12 becomes "gem 12".
  if (value >= 1 && value <= 9) return std::string(kGemNames[static_cast<std::size_t>(value - 1)]);
  return "gem " + std::to_string(value);
}

std::string DescribeStep(const Game& game, const PiecePosition& position, const StepEvents& events,
                         Verbosity verbosity) {
  if (verbosity == Verbosity::Brief) {
    if (std::optional<std::string> brief = BriefStep(game, position, events)) return *brief;
  }
  if (events.start) return "Game on. " + Counters(game) + " Piece: " + PieceLine(game, position);
  const StepResult& result = events.result;
  if (!result.command) {
    // The outer test asks whether the mute key was used at all; the value inside says whether
    // sounds are now on.
    if (events.soundsOn) return *events.soundsOn ? "Sounds on." : "Sounds off.";
    if (events.key == kReadColumnKey) return ReadColumn(game, position);
    // Only Full gets this far, as BriefStep has already answered this key and keys without a
    // command.
    if (events.key == kReadBoardKey) return ReadBoard(game.board) + " Piece: " + PieceLine(game, position);
    return "No command on that key. Press c to read the column, b the board.";
  }
  if (result.move == MoveOutcome::Landed) {
    // The landed place and gems come from the events, because position and game.piece already
    // describe the next piece.
    std::string text = "Landed in " + Where(events.landedAt) + ": " + PieceGems(events.landedPiece) + ".";
    if (events.found.empty()) text += " No triple.";
    for (const FoundTriple& triple : events.found) {
      text += " Triple: " + GemName(triple.value) + ", " + std::string(LineName(triple.line)) + ", " +
              std::to_string(triple.points) + " points.";
    }
    // Brief: the next piece by its gems alone; it stands where every piece starts.
    if (verbosity == Verbosity::Brief) return text + " " + Counters(game) + " Next: " + PieceGems(game.piece) + ".";
    return text + " " + Counters(game) + " Next piece: " + PieceLine(game, position);
  }
  switch (*result.command) {
    case Command::Quit:
      return "Game ended. " + Counters(game);
    case Command::MoveLeft:
    case Command::MoveRight:
      if (result.move == MoveOutcome::Blocked)
        return "Blocked: the piece stays in column " + std::to_string(position.pieceCol) + ".";
      return "Moved to " + Where(position) + ". " + Below(game.board, position);
    case Command::Cycle:
      return "Cycled: " + PieceGems(game.piece) + ".";
    case Command::Down:
      return "Down to " + Rows(position.pieceRow, position.pieceRow + 2) + ". " + Below(game.board, position);
    case Command::Save:
      return events.fileFailed ? "Not saved; the game goes on." : "Saved.";
    case Command::Load:
      if (events.fileFailed) return "Nothing loaded; the game goes on.";
      // BriefStep leaves Load to this switch, so Brief is handled here: the piece's gems without
      // its place or what lies below it.
      if (verbosity == Verbosity::Brief) {
        return "Loaded. " + Counters(game) + " Piece: " + PieceGems(game.piece) + ". " + ReadBoard(game.board);
      }
      return "Loaded. " + Counters(game) + " Piece: " + PieceLine(game, position) + " " + ReadBoard(game.board);
    case Command::Refill:
      return "Refilled: " + PieceGems(game.piece) + ".";
    case Command::Background:
      // The setting is read after the step, so the line names the board now shown.
      return game.display.backgroundMode == 0 ? "Plain board." : "Striped board.";
    case Command::Gaps:
      return game.display.gapOffset == 0 ? "No gaps between the cells." : "Gaps between the cells.";
  }
  return "";
}

}  // namespace korvane::game
