// One game: the state every procedure works on, what it runs on, and the flow from the
// title screen through the endless piece loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "display/board_draw.h"
#include "game/rules.h"
#include "game/board.h"
#include "platform/host.h"
#include "platform/kit.h"
#include "platform/random.h"
#include "save/file_system.h"
#include "save/save_format.h"
#include "save/save_location.h"

namespace korvane::game {

// All mutable state of a run; created once, all zero.
struct Game {
  Board board;
  Piece piece{};
  MatchMarks marks;
  std::int32_t score = 0;
  std::int16_t chainCount = 0;      // every triple found in play
  std::int16_t dropMatchCount = 0;  // triples since the current piece landed: the multiplier
  display::Settings display;
  display::PaletteBuffer paletteBuffer{};
};

// What the game runs on.
struct Context {
  platform::Kit& kit;
  platform::Host& host;
  platform::Random& random;
  save::FileSystem& files;  // where "korvane.sav" is written and read
  save::SaveLocation saveLocation{};  // its folder: the current directory unless told otherwise
};

// The rules' view of the real screen: cells through DrawCell, pauses on the host's clock.
class ScreenView final : public BoardView {
 public:
  ScreenView(platform::Kit& kit, const display::Settings& settings, platform::Host& host);
  void DrawCell(CellValue value, int row, int col) override;
  void Pause() override;

 private:
  platform::Kit& kit_;
  const display::Settings& settings_;
  platform::Host& host_;
};

// The program: seeds the generator (from the time of day unless a seed is given), shows the
// title, enters the graphics mode and plays. Returns the exit code: 0 after Escape or a quit
// request, 1 after a fatal error.
int GameMain(Context& context, std::optional<std::uint32_t> seed);

// The endless piece loop; returns only when the player quits.
void RunGame(Game& game, Context& context);

// The start of each piece: the panel shows the counters, then three new gems from RandomGem.
void StartPiece(Game& game, Context& context);

// What one key did to the falling piece.
enum class KeyOutcome { Continue, Landed, Quit };

// One pass of the key loop's command table for one key string, including the repaint of the
// cells a move left. The caller then draws the piece again (unless it landed or the game ended).
KeyOutcome HandleKey(Game& game, Context& context, PiecePosition& position, const std::string& key);

// "s": writes the board, the piece and the counters to "korvane.sav"; changes no game state.
void SaveGame(Game& game, Context& context);

// "l": replaces the play area, the piece, score and chainCount from "korvane.sav" in one step,
// then redraws the whole board and the panel. The piece's position stays.
void LoadGame(Game& game, Context& context);

// What a load does to the game: the play area, the piece, score and chainCount, in one step.
void ApplySavedGame(Game& game, const save::SavedGame& saved);

// Draws the falling piece at its position.
void DrawPiece(const Game& game, platform::Kit& kit, const PiecePosition& position);

}  // namespace korvane::game
