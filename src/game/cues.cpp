// The sound cues of a step.
#include "game/cues.h"

namespace korvane::game {

// Turns the outcome of one step into an ordered list of sounds. A landing puts its thud first,
// then chimes numbered from 1, so two triples give Thud, Chime 1, Chime 2. Outcomes without a case
// give an empty list.
std::vector<platform::SoundCue> CuesForStep(const PiecePosition& position, const StepEvents& events) {
  using platform::SoundKind;
  std::vector<platform::SoundCue> cues;
  switch (events.result.move) {
    case MoveOutcome::Moved:
      cues.push_back({SoundKind::Column, position.pieceCol});
      break;
    case MoveOutcome::Blocked:
      cues.push_back({SoundKind::Click});
      break;
    case MoveOutcome::Landed:
      cues.push_back({SoundKind::Thud});
      for (std::size_t n = 1; n <= events.found.size(); ++n) cues.push_back({SoundKind::Chime, static_cast<int>(n)});
      break;
    default:
      break;
  }
  return cues;
}

}  // namespace korvane::game
