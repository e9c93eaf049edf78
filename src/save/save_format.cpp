// Encoding and decoding the saved game, field by field.
#include "save/save_format.h"

namespace korvane::save {

// Only the low 8 bits of each cell and gem are stored, so a game can come back equal from
// DecodeSave only if those values lie in 0..255.
SaveBytes EncodeSave(const SavedGame& saved) {
  SaveBytes bytes{};
  for (int row = 1; row <= model::kBoardSize; ++row) {
    for (int col = 1; col <= model::kBoardSize; ++col) {
      bytes[CellOffset(row, col)] = static_cast<std::uint8_t>(saved.board(row, col) & 0xFF);
    }
  }
  for (std::size_t k = 0; k < 3; ++k) bytes[kPieceOffset + k] = static_cast<std::uint8_t>(saved.piece[k] & 0xFF);
  const auto score = static_cast<std::uint32_t>(saved.score);
  // The unsigned copy keeps the two's complement bits, so a score of -2 (0xFFFFFFFE) is stored as
  // FE FF FF FF.
  for (std::size_t i = 0; i < 4; ++i) bytes[kScoreOffset + i] = static_cast<std::uint8_t>(score >> (8 * i));
  const auto chainCount = static_cast<std::uint16_t>(saved.chainCount);
  for (std::size_t i = 0; i < 2; ++i) bytes[kChainCountOffset + i] = static_cast<std::uint8_t>(chainCount >> (8 * i));
  return bytes;
}

SavedGame DecodeSave(std::span<const std::uint8_t> bytes) {
  // Every read below goes through this bounds check, which is what lets short input decode: 405
  // bytes still supply the score's two low bytes, and its upper two become 0.
  auto byte = [&bytes](std::size_t at) -> std::uint32_t { return at < bytes.size() ? bytes[at] : 0u; };
  SavedGame saved;
  for (int row = 1; row <= model::kBoardSize; ++row) {
    for (int col = 1; col <= model::kBoardSize; ++col) {
      saved.board(row, col) = static_cast<model::CellValue>(byte(CellOffset(row, col)));
    }
  }
  for (std::size_t k = 0; k < 3; ++k) saved.piece[k] = static_cast<model::CellValue>(byte(kPieceOffset + k));
  std::uint32_t score = 0;
  for (std::size_t i = 0; i < 4; ++i) score |= byte(kScoreOffset + i) << (8 * i);
  saved.score = static_cast<std::int32_t>(score);
  // The shift binds tighter than the or, so bytes 2C 01 give 44 + 256 = 300.
  std::uint32_t chainCount = byte(kChainCountOffset) | byte(kChainCountOffset + 1) << 8;
  saved.chainCount = static_cast<std::int16_t>(static_cast<std::uint16_t>(chainCount));
  return saved;
}

}  // namespace korvane::save
