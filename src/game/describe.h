// The spoken board: after each key, one plain line of what changed, for a player who cannot
// see the screen. The same lines go to standard output (--describe) and to the page's live
// region, so both come from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/play.h"

namespace korvane::game {

// The keys that read more. The game has no command on them, so they change nothing; only the
// spoken board answers them: c the piece's whole column and the row it would land on, b the
// whole board, column by column.
inline constexpr std::string_view kReadColumnKey = "c";
inline constexpr std::string_view kReadBoardKey = "b";

// Said as the title screen starts.
inline constexpr std::string_view kTitleLine = "Korvane. Press any key to start.";

// What a step did beyond what the game's state shows afterwards.
struct StepEvents {
  bool start = false;              // the first piece of play, before any key
  std::string key;                 // the key taken
  StepResult result;               // what it meant and did
  bool fileFailed = false;         // a save or load that failed (its message was said already)
  PiecePosition landedAt;          // where the piece landed, when it did
  Piece landedPiece{};             // and its gems
  std::vector<FoundTriple> found;  // the triples of the landing's cascade, in the order found
  std::optional<bool> soundsOn;    // the mute key switched the sound cues: whether they are on now
};

// A gem's name: the nine colours, or "gem N" for a loaded value above 9.
std::string GemName(CellValue value);

// The line for one step, over the game's state after it.
std::string DescribeStep(const Game& game, const PiecePosition& position, const StepEvents& events,
                         Verbosity verbosity);

// What the board holds, column by column from the left, each column's gems from the top:
// "Column 4: rows 15 to 20, green, green, red, blue, red, red." Empty columns are left out.
std::string ReadBoard(const Board& board);

}  // namespace korvane::game
