// The game flow: start-up and the endless piece loop.
#include "game/game.h"

#include <new>

#include "display/title.h"
#include "game/describe.h"
#include "game/play.h"
#include "platform/clock.h"
#include "platform/fatal.h"

namespace korvane::game {

namespace {

// Shows a fatal error on the text screen, waits for a key and gives the exit code.
int ReportFatal(Context& context, const std::string& message) {
  context.Report(message);
  context.kit.KitSetTextMode();
  platform::TextPutLine(context.kit.screen(), message);
  platform::TextPutLine(context.kit.screen(), "Hit any key to return to system");
  try {
    platform::FlushAndWaitForKey(context.host);
  } catch (const platform::QuitRequested&) {}
  return 1;
}

}  // namespace

ScreenView::ScreenView(platform::Kit& kit, const display::Settings& settings, platform::Host& host)
    : kit_(kit), settings_(settings), host_(host) {}

void ScreenView::DrawCell(CellValue value, int row, int col) { display::DrawCell(kit_, settings_, value, row, col); }

void ScreenView::Pause() { platform::PauseFor(host_, kFlashPauseSeconds); }

void ScreenView::TripleScored(const FoundTriple& triple) { triples_.push_back(triple); }

void DrawPiece(const Game& game, platform::Kit& kit, const PiecePosition& position) {
  for (int k = 0; k < 3; ++k) {
    display::DrawCell(kit, game.display, game.piece[static_cast<std::size_t>(k)], position.pieceRow + k,
                      position.pieceCol);
  }
}

void RunGame(Game& game, Context& context) {
  Play play(game, context);
  // The key loop's flush and wait, then one step; the step draws the piece again.
  while (!play.TakeKey(platform::FlushAndWaitForKey(context.host)).quit) {}
}

int GameMain(Context& context, std::uint32_t seed) {
  try {
    Game game;
    context.random.Seed(seed);
    context.Say(kTitleLine);
    display::TitleScreen(game.paletteBuffer, context.kit, context.host);
    game.display.gapOffset = 0;
    game.display.backgroundMode = 1;
    game.display.marks = context.picture.marks;
    game.display.gemColours = context.picture.gemColours;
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
