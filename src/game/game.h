// One game: the state every procedure works on, what it runs on, and the flow from the
// title screen through the endless piece loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/board_draw.h"
#include "game/panel.h"
#include "game/rules.h"
#include "model/board.h"
#include "platform/host.h"
#include "platform/kit.h"
#include "platform/random.h"
#include "platform/sound_cue.h"
#include "save/file_system.h"
#include "save/save_format.h"
#include "save/save_location.h"

namespace korvane::game {

// How much the spoken lines say: Brief gives a short line for each step of the piece ("row 7")
// and the whole line for a landing, its triples and the messages; Full the whole line always.
enum class Verbosity { Brief, Full };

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
  // The front end's log for what the player should be able to read later (a failed save's
  // cause, a fatal error); the game itself never writes to a stream. Empty: nothing is kept.
  std::function<void(std::string_view)> report = {};

  void Report(std::string_view message) const {
    if (report) report(message);
  }
  save::SaveLocation saveLocation{};  // its folder: the current directory unless told otherwise
  display::PictureOptions picture{};  // marks on the gems, the colour-safe palette
  // Where the game's spoken lines go (--describe, --speak, the terminal, the page's live
  // region); empty: nowhere.
  std::function<void(std::string_view)> say = {};
  // How much they say about each step.
  Verbosity verbosity = Verbosity::Brief;
  // Where the sound cues of each step go (--sounds); empty: sounds are off and none is made.
  std::function<void(const std::vector<platform::SoundCue>&)> sound = {};

  void Say(std::string_view line) const {
    if (say) say(line);
  }
  // Told the panel's figures each time the panel is drawn (the page's score text); empty: no one.
  std::function<void(const PanelFigures&)> panelShown = {};
};

// The rules' view of the real screen: cells through DrawCell, pauses on the host's clock.
class ScreenView final : public BoardView {
 public:
  ScreenView(platform::Kit& kit, const display::Settings& settings, platform::Host& host);
  void DrawCell(CellValue value, int row, int col) override;
  void Pause() override;
  void TripleScored(const FoundTriple& triple) override;

  // The triples scored since the last call, for the spoken board.
  std::vector<FoundTriple> TakeTriples() { return std::exchange(triples_, {}); }

 private:
  std::vector<FoundTriple> triples_;
  platform::Kit& kit_;
  const display::Settings& settings_;
  platform::Host& host_;
};

// The program: seeds the generator, shows the title, enters the graphics mode and plays.
// Returns the exit code: 0 after Escape or a quit request, 1 after a fatal error.
int GameMain(Context& context, std::uint32_t seed);

// The endless piece loop, one play step per key; returns only when the player quits.
void RunGame(Game& game, Context& context);

// "s": writes the board, the piece and the counters to "korvane.sav"; changes no game state.
// False when it failed (the message has been shown).
bool SaveGame(Game& game, Context& context);

// "l": replaces the play area, the piece, score and chainCount from "korvane.sav" in one step,
// then redraws the whole board and the panel. The piece's position stays.
// False when it failed and changed nothing.
bool LoadGame(Game& game, Context& context);

// What a load does to the game: the play area, the piece, score and chainCount, in one step.
void ApplySavedGame(Game& game, const save::SavedGame& saved);

// Draws the falling piece at its position.
void DrawPiece(const Game& game, platform::Kit& kit, const PiecePosition& position);

}  // namespace korvane::game
