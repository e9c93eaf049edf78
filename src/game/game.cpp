// The game flow: start-up, the endless piece loop and the key loop with its command table.
#include "game/game.h"

#include <iostream>
#include <new>

#include "display/title.h"
#include "game/panel.h"
#include "game/rules.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/keys.h"

namespace korvane::game {

namespace {

using platform::DrawMode;

int ColumnSum(const Board& board, int row, int col) {
  return board(row, col) + board(row + 1, col) + board(row + 2, col);
}

// After F1 or F2: every cell repainted in the new look behind a blanked display.
void BoardRedraw(Game& game, platform::Kit& kit) {
  const int edge = kBoardSize * game.display.cellSize;
  kit.KitScreenOff();
  kit.KitFillBox(DrawMode::Set, 0, 0, 0, edge, edge);
  game.display.gemBackdrop = 1;
  display::RedrawBoard(kit, game.display, game.board, display::Force::On);
  game.display.gemBackdrop = 0;
  kit.KitScreenOn();
}

// Draw, flush, wait, act; until the piece lands or the game ends.
KeyOutcome KeyLoop(Game& game, Context& context, PiecePosition& position) {
  for (;;) {
    DrawPiece(game, context.kit, position);
    const std::string key = platform::FlushAndWaitForKey(context.host);
    KeyOutcome outcome = HandleKey(game, context, position, key);
    if (outcome != KeyOutcome::Continue) return outcome;
  }
}

// Shows a fatal error on the text screen, waits for a key and gives the exit code.
int ReportFatal(Context& context, const std::string& message) {
  std::cerr << "korvane: " << message << '\n';
  context.kit.KitSetTextMode();
  platform::TextPutLine(context.kit.screen(), message);
  platform::TextPutLine(context.kit.screen(), "Hit any key to return to system");
  try {
    platform::FlushAndWaitForKey(context.host);
  } catch (const platform::QuitRequested&) {
  }
  return 1;
}

}  // namespace

ScreenView::ScreenView(platform::Kit& kit, const display::Settings& settings, platform::Host& host)
    : kit_(kit), settings_(settings), host_(host) {}

void ScreenView::DrawCell(CellValue value, int row, int col) { display::DrawCell(kit_, settings_, value, row, col); }

void ScreenView::Pause() { platform::PauseFor(host_, kFlashPauseSeconds); }

void DrawPiece(const Game& game, platform::Kit& kit, const PiecePosition& position) {
  for (int k = 0; k < 3; ++k) {
    display::DrawCell(kit, game.display, game.piece[static_cast<std::size_t>(k)], position.pieceRow + k, position.pieceCol);
  }
}

KeyOutcome HandleKey(Game& game, Context& context, PiecePosition& position, const std::string& key) {
  using namespace platform;
  Kit& kit = context.kit;
  const PiecePosition before = position;
  bool pieceMoved = false;
  const int row = position.pieceRow, col = position.pieceCol;

  if (key == kKeyEscape) {
    kit.KitSetTextMode();  // nothing is saved on the way out
    return KeyOutcome::Quit;
  } else if (key == kKeyLeft) {
    if (col > 1 && ColumnSum(game.board, row, col - 1) == 0) {
      position.pieceCol = Wrap16(col - 1);
      pieceMoved = true;
    }
  } else if (key == kKeyRight) {
    if (col < kBoardSize && ColumnSum(game.board, row, col + 1) == 0) {
      position.pieceCol = Wrap16(col + 1);
      pieceMoved = true;
    }
  } else if (key == kKeyUp) {
    // The top gem goes to the bottom.
    game.piece = Piece{game.piece[1], game.piece[2], game.piece[0]};
  } else if (key == kKeyDown) {
    // Kept as the original: Down on a resting piece lands it, so landing takes one more press.
    // With pieceRow 18 the cell tested is in the empty border row 21.
    if (row > 17 || game.board(row + 3, col) != 0) return KeyOutcome::Landed;
    position.pieceRow = Wrap16(row + 1);
    pieceMoved = true;
  } else if (key == "s" || key == "S") {
    SaveGame(game, context);
  } else if (key == "l" || key == "L") {
    LoadGame(game, context);
  } else if (key == "h") {
    const CellValue gem = RandomGem(context.random, 9);
    game.piece = Piece{gem, gem, gem};
  } else if (key == kKeyF1) {
    game.display.backgroundMode = Wrap16(1 - game.display.backgroundMode);
    BoardRedraw(game, kit);
  } else if (key == kKeyF2) {
    game.display.gapOffset = Wrap16(1 - game.display.gapOffset);
    BoardRedraw(game, kit);
  }

  if (pieceMoved) {
    for (int k = 0; k < 3; ++k) display::DrawCell(kit, game.display, 0, before.pieceRow + k, before.pieceCol);
  }
  return KeyOutcome::Continue;
}

void StartPiece(Game& game, Context& context) {
  DrawScorePanel(game, context.kit);
  for (CellValue& gem : game.piece) gem = platform::RandomGem(context.random, 9);
}

void RunGame(Game& game, Context& context) {
  ScreenView view(context.kit, game.display, context.host);
  display::RedrawBoard(context.kit, game.display, game.board, display::Force::On);
  for (;;) {
    StartPiece(game, context);
    // The piece starts at rows 1-3 of column 10 whatever the board holds there.
    PiecePosition position;
    if (KeyLoop(game, context, position) == KeyOutcome::Quit) return;
    LandPiece(game, position, view);
  }
}

int GameMain(Context& context, std::optional<std::uint32_t> seed) {
  try {
    Game game;
    context.random.Seed(seed ? *seed : platform::SeedFromTimeOfDay(context.host.TimeOfDay()));
    display::TitleScreen(game.paletteBuffer, context.kit, context.host);
    game.display.gapOffset = 0;
    game.display.backgroundMode = 1;
    display::InitDisplay(game.display, game.paletteBuffer, context.kit);
    RunGame(game, context);
    return 0;
  } catch (const platform::QuitRequested&) {
    return 0;  // the window was closed: ends as Escape does, nothing saved
  } catch (const platform::FatalError& error) {
    return ReportFatal(context, error.what());
  } catch (const std::bad_alloc&) {
    return ReportFatal(context, "Out of memory");
  }
}

}  // namespace korvane::game
