// The game's data, below every layer that reads it: the board, the falling piece and its
// position, the marks of a scan, and the counters' wrapping arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane::model {

// One board cell or one gem: 0 empty, 1..9 a gem. After a load any 0..255, and the rules then
// treat every non-zero value as a colour.
using CellValue = std::int16_t;

constexpr int kBoardSize = 20;     // the play area is rows and columns 1..20
constexpr CellValue kMarker = 99;  // drawn over a found triple; never stored

// Rows and columns 0..21: the border ring is always empty, so neighbour reads at the edge
// of the play area stay inside the array and never match.
class Board {
 public:
  CellValue& operator()(int row, int col) { return cells_[Index(row)][Index(col)]; }
  CellValue operator()(int row, int col) const { return cells_[Index(row)][Index(col)]; }
  bool operator==(const Board&) const = default;

 private:
  static std::size_t Index(int i) { return static_cast<std::size_t>(i); }
  std::array<std::array<CellValue, kBoardSize + 2>, kBoardSize + 2> cells_{};
};

// 1 where a cell belongs to a triple of the scan in progress or just finished; play area only.
class MatchMarks {
 public:
  std::int16_t& operator()(int row, int col) { return marks_[Index(row)][Index(col)]; }
  std::int16_t operator()(int row, int col) const { return marks_[Index(row)][Index(col)]; }

 private:
  static std::size_t Index(int i) { return static_cast<std::size_t>(i - 1); }
  std::array<std::array<std::int16_t, kBoardSize>, kBoardSize> marks_{};
};

// The falling piece's gems: index 0 is the top gem.
using Piece = std::array<CellValue, 3>;

// A new piece starts at rows 1-3 of column 10, whatever the board holds there.
constexpr std::int16_t kStartRow = 1;
constexpr std::int16_t kStartColumn = 10;
// The lowest row the piece's top gem can reach: its bottom gem is then on row 20.
constexpr std::int16_t kLowestPieceRow = kBoardSize - 2;

// Where the falling piece stands: pieceRow is the row of its top gem (1..18), pieceCol its column.
struct PiecePosition {
  std::int16_t pieceRow = kStartRow;
  std::int16_t pieceCol = kStartColumn;
  bool operator==(const PiecePosition&) const = default;
};

// Counters wrap as two's-complement integers of their widths: score 32 bits, the others 16.
constexpr std::int16_t Wrap16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }
constexpr std::int32_t WrapAdd32(std::int32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b);
}

}  // namespace korvane::model
