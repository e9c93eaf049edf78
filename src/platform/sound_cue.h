// The sound cues (--sounds): what the game asks a front end to play after a step. A front end
// makes each one itself (SDL audio in the window and headless, Web Audio in the page), from
// tones synthesised in code; with sounds off no cue is ever made.
#pragma once

namespace korvane::platform {

enum class SoundKind {
  Column,  // the piece moved: a tone whose pitch rises and whose place moves right with the column
  Thud,    // the piece landed
  Chime,   // a triple of the landing's cascade: each one higher than the one before
  Click,   // a move against a wall or a gem
};

struct SoundCue {
  SoundKind kind;
  int step = 0;  // Column: the column 1..20; Chime: the triple's place in the cascade, from 1
  bool operator==(const SoundCue&) const = default;
};

}  // namespace korvane::platform
