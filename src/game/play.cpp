// The play step: the key loop's command table and the landing that follows a resting Down.
#include "game/play.h"

#include "game/cues.h"
#include "game/describe.h"
#include "game/panel.h"
#include "platform/random.h"

namespace korvane::game {

void RepaintInNewLook(Game& game, platform::Kit& kit, display::BoardRepaint& repaint) {
  kit.KitScreenOff();
  // The flag is up only for this repaint; back at 0, it leaves the cell draws of later steps as
  // they were.
  game.display.gemBackdrop = 1;
  repaint.Repaint(kit, game.display, game.board);
  game.display.gemBackdrop = 0;
  kit.KitScreenOn();
}

Play::Play(Game& game, Context& context)
    : game_(game), context_(context), view_(context.kit, game.display, context.host) {
  // The board goes first because StartPiece draws the piece over it; the other way round the piece
  // would be painted out.
  display::RedrawBoard(context_.kit, game_.display, game_.board, display::Force::On);
  StartPiece();
  if (context_.say) {
    StepEvents events;
    events.start = true;
    context_.Say(DescribeStep(game_, position_, events, context_.verbosity));
  }
}

// Runs at the start of play and after each landing, so the panel drawn here already includes the
// points the landing scored.
void Play::StartPiece() {
  ShowScorePanel(game_, context_);
  for (CellValue& gem : game_.piece) gem = platform::RandomGem(context_.random, 9);
  position_ = PiecePosition{};
  DrawPiece(game_, context_.kit, position_);
}

StepResult Play::TakeKey(std::string_view key) {
  StepEvents events;
  events.key = std::string(key);
  events.result = Step(key, events);
  if (context_.sound) {
    // The mute key counts only while it names no command. The flag flips before the cues are
    // tested, so the press that mutes is itself silent.
    if (!events.result.command && key == kMuteKey) {
      muted_ = !muted_;
      events.soundsOn = !muted_;
    }
    if (std::vector<platform::SoundCue> cues = CuesForStep(position_, events); !muted_ && !cues.empty()) {
      context_.sound(cues);
    }
  }
  if (context_.say) context_.Say(DescribeStep(game_, position_, events, context_.verbosity));
  return events.result;
}

StepResult Play::Step(std::string_view key, StepEvents& events) {
  StepResult result;
  result.command = CommandForKey(key);
  if (!result.command) {
    DrawPiece(game_, context_.kit, position_);
    return result;
  }
  platform::Kit& kit = context_.kit;
  // MovePiece changes position_ in place, so the old place is copied first for the erasing below.
  const PiecePosition before = position_;
  result.move = MovePiece(game_.board, game_.piece, position_, *result.command);
  switch (*result.command) {
    case Command::Quit:
      kit.KitSetTextMode();  // nothing is saved on the way out
      result.quit = true;
      return result;
    case Command::Save:
      events.fileFailed = !SaveGame(game_, context_);
      break;
    case Command::Load:
      events.fileFailed = !LoadGame(game_, context_);
      break;
    case Command::Refill: {
      const CellValue gem = platform::RandomGem(context_.random, 9);
      // One draw fills all three cells, where StartPiece draws for each gem.
      game_.piece = Piece{gem, gem, gem};
      break;
    }
    case Command::Background:
      // Swaps 0 and 1: 1 - 0 gives 1, 1 - 1 gives 0.
      game_.display.backgroundMode = Wrap16(1 - game_.display.backgroundMode);
      RepaintInNewLook(game_, kit, repaint_);
      break;
    case Command::Gaps:
      game_.display.gapOffset = Wrap16(1 - game_.display.gapOffset);
      RepaintInNewLook(game_, kit, repaint_);
      break;
    default:
      break;  // the piece's own commands: MovePiece has done them
  }

  if (result.move == MoveOutcome::Landed) {
    // The piece is on the screen already; it enters the board, and the next piece comes.
    events.landedAt = position_;
    // Kept now because StartPiece overwrites the piece and its position before TakeKey describes
    // the step.
    events.landedPiece = game_.piece;
    view_.TakeTriples();  // only this landing's
    LandPiece(game_, position_, view_);
    events.found = view_.TakeTriples();
    // Must follow LandPiece, which still reads the old piece and position.
    StartPiece();
    return result;
  }
  if (result.move == MoveOutcome::Moved) {
    // Erase first, then draw: a Down from row 1 empties rows 1-3, and DrawPiece then fills rows
    // 2-4, leaving only row 1 empty.
    for (int k = 0; k < 3; ++k) display::DrawCell(kit, game_.display, 0, before.pieceRow + k, before.pieceCol);
  }
  // Also puts the piece back after a load or a change of look has repainted the whole board.
  DrawPiece(game_, kit, position_);
  return result;
}

}  // namespace korvane::game
