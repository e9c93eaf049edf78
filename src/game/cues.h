// Which sound cues a step makes: a tone for a move, a click against a wall, a thud for a
// landing and a rising chime for each triple of its cascade.
#pragma once

#include <string_view>
#include <vector>

#include "game/describe.h"
#include "platform/sound_cue.h"

namespace korvane::game {

// The key that mutes the cues and brings them back. The game has no command on it.
inline constexpr std::string_view kMuteKey = "m";

std::vector<platform::SoundCue> CuesForStep(const PiecePosition& position, const StepEvents& events);

}  // namespace korvane::game
