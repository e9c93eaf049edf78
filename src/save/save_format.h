// The saved game's 409 bytes: the play area row by row (400), the piece's gems (3), score
// (4, little-endian two's complement) and chainCount (2, likewise). No header, no checksum.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "model/board.h"

namespace korvane::save {

constexpr std::size_t kSaveFileSize = 409;
constexpr std::size_t kPieceOffset = 400;
constexpr std::size_t kScoreOffset = 403;
constexpr std::size_t kChainCountOffset = 407;

using SaveBytes = std::array<std::uint8_t, kSaveFileSize>;

// What a saved game holds; the border, marks, dropMatchCount and the piece's position are not in it.
struct SavedGame {
  model::Board board;  // play area only; the border stays empty
  model::Piece piece{};
  std::int32_t score = 0;
  std::int16_t chainCount = 0;
  bool operator==(const SavedGame&) const = default;
};

// The byte of cell (row, col): 20 (row - 1) + (col - 1).
constexpr std::size_t CellOffset(int row, int col) { return static_cast<std::size_t>(20 * (row - 1) + (col - 1)); }

SaveBytes EncodeSave(const SavedGame& saved);

// Any byte string: missing bytes read as 0, bytes after offset 408 are ignored, each cell and
// gem byte is taken as its unsigned value 0..255.
SavedGame DecodeSave(std::span<const std::uint8_t> bytes);

}  // namespace korvane::save
