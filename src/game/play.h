// One play step: everything the game does from one wait for a key to the next. Every front
// end drives the game through this (the key loop, the soak test, the fuzz target and the
// benchmarks), so the piece loop exists once.
#pragma once

#include <optional>
#include <string_view>

#include "game/commands.h"
#include "game/game.h"
#include "game/rules.h"

namespace korvane::game {

// What one key did.
struct StepResult {
  std::optional<Command> command;                    // what the key meant; nothing for an unused key
  MoveOutcome move = MoveOutcome::NotAPieceCommand;  // what it did to the piece
  bool quit = false;                                 // Escape: the display is in text mode and the game is over
};

struct StepEvents;

// After F1 or F2: every cell repainted in the new look behind a blanked display, each pixel
// written once (the repaint keeps the look's cells drawn).
void RepaintInNewLook(Game& game, platform::Kit& kit, display::BoardRepaint& repaint);

class Play {
 public:
  // The start of play: the whole board painted, the counters shown, the first piece made and
  // drawn at rows 1-3 of column 10. The game then waits for a key.
  Play(Game& game, Context& context);

  // One key, as the key loop's wait returned it: the command it names is carried out and the
  // cells a move left are repainted; a landing writes the piece into the board, resolves the
  // cascade and starts the next piece. Unless the game ended, the piece is drawn again and
  // the game waits for the next key. When the game speaks (Context::say), a line of what the
  // key changed follows.
  StepResult TakeKey(std::string_view key);

  const PiecePosition& Position() const { return position_; }

 private:
  void StartPiece();
  StepResult Step(std::string_view key, StepEvents& events);

  Game& game_;
  Context& context_;
  ScreenView view_;
  PiecePosition position_;
  bool muted_ = false;  // the mute key silenced the sound cues
  display::BoardRepaint repaint_;
};

}  // namespace korvane::game
