// The saved-game fuzz target's body, shared by the libFuzzer binary and the corpus replay.
#include "fuzz/load_target.h"

#include <cstdlib>
#include <span>

#include "display/board_draw.h"
#include "game/game.h"
#include "game/panel.h"
#include "game/rules.h"
#include "platform/headless/headless_host.h"
#include "platform/keys.h"
#include "save/save_format.h"

namespace korvane::fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

void LoadAndPlay(const std::uint8_t* data, std::size_t size) {
  platform::Screen screen;
  platform::HeadlessHost host({}, 0.0);
  platform::Kit kit(screen, host);
  platform::Random random(static_cast<std::uint32_t>(size));
  game::Context context{kit, host, random, save::RealFileSystem()};
  game::Game game;
  game.display.backgroundMode = size > 410 ? data[410] % 3 : 1;
  game.display.gapOffset = size > 411 ? data[411] % 2 : 0;
  display::InitDisplay(game.display, game.paletteBuffer, kit);

  game::ApplySavedGame(game, save::DecodeSave(std::span(data, size)));
  display::RedrawBoard(kit, game.display, game.board, display::Force::On);
  game::DrawScorePanel(game, kit);

  game::PiecePosition position;
  position.pieceCol = static_cast<std::int16_t>(size > 409 ? 1 + data[409] % 20 : 10);
  game::DrawPiece(game, kit, position);
  int downs = 0;
  while (game::HandleKey(game, context, position, platform::kKeyDown) == game::KeyOutcome::Continue) {
    Check(++downs <= 17);
    Check(position.pieceRow >= 1 && position.pieceRow <= 18);
    game::DrawPiece(game, kit, position);
  }
  game::ScreenView view(kit, game.display, host);  // the headless clock makes pauses free
  const std::int16_t chainBefore = game.chainCount;
  game::LandPiece(game, position, view);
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
