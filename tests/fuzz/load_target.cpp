// The saved-game fuzz target's body, shared by the libFuzzer binary and the corpus replay.
#include "fuzz/load_target.h"

#include <cstdlib>
#include <span>

#include "display/board_draw.h"
#include "game/game.h"
#include "game/panel.h"
#include "game/play.h"
#include "hosts/headless/headless_host.h"
#include "input/keys.h"
#include "save/save_format.h"

namespace korvane::fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

void LoadAndPlay(const std::uint8_t* data, std::size_t size) {
  platform::Screen screen;
  hosts::headless::HeadlessHost host({}, 0.0);
  platform::Kit kit(screen, host);
  platform::Random random(static_cast<std::uint32_t>(size));
  game::Context context{kit, host, random, save::RealFileSystem()};
  game::Game game;
  game.display.backgroundMode = static_cast<std::int16_t>(size > 410 ? data[410] % 3 : 1);
  game.display.gapOffset = static_cast<std::int16_t>(size > 411 ? data[411] % 2 : 0);
  display::InitDisplay(game.display, game.paletteBuffer, kit);

  game::Play play(game, context);
  // What a load does: the bytes become the game, the board and the panel are drawn again.
  game::ApplySavedGame(game, save::DecodeSave(std::span(data, size)));
  display::RedrawBoard(kit, game.display, game.board, display::Force::On);
  game::DrawScorePanel(game, kit);

  // Steer towards the column the input names (a gem in the way stops the piece), then down.
  const int column = size > 409 ? 1 + data[409] % 20 : 10;
  for (int moves = 0; moves < 20 && play.Position().pieceCol != column; ++moves) {
    play.TakeKey(play.Position().pieceCol < column ? input::kKeyRight : input::kKeyLeft);
  }
  const std::int16_t chainBefore = game.chainCount;
  int downs = 0;
  for (;;) {
    const game::StepResult step = play.TakeKey(input::kKeyDown);
    if (step.move == game::MoveOutcome::Landed) break;
    Check(step.move == game::MoveOutcome::Moved);
    Check(++downs <= 17);
    Check(play.Position().pieceRow >= 1 && play.Position().pieceRow <= 18);
  }
  // Every mark is cleared; if anything was found, every column has settled.
  for (int r = 1; r <= game::kBoardSize; ++r) {
    for (int c = 1; c <= game::kBoardSize; ++c) Check(game.marks(r, c) == 0);
  }
  if (game.chainCount != chainBefore) {
    for (int c = 1; c <= game::kBoardSize; ++c) {
      for (int r = 2; r <= game::kBoardSize; ++r) Check(!(game.board(r, c) == 0 && game.board(r - 1, c) != 0));
    }
  }
  for (int i = 0; i <= game::kBoardSize + 1; ++i) {
    Check(game.board(0, i) == 0 && game.board(21, i) == 0 && game.board(i, 0) == 0 && game.board(i, 21) == 0);
  }
  display::RedrawBoard(kit, game.display, game.board, display::Force::On);
  game::DrawScorePanel(game, kit);
}

}  // namespace korvane::fuzz
