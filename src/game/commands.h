// What a key means to the game: one table from key strings to commands, used for every key
// whichever host it came from (window, gamepad, script, recording, browser). The commands and
// their keys are the rows of input/commands.h.
#pragma once

#include <optional>
#include <string_view>

#include "input/commands.h"

namespace korvane::game {

// Quit (Escape), MoveLeft, MoveRight, Cycle (Up: the top gem goes to the bottom), Down (one row
// down, or land a resting piece), Save ("s" or "S"), Load ("l" or "L"), Refill ("h" only),
// Background (F1: striped or plain board), Gaps (F2: gaps between the cells or none).
using Command = input::Command;

// The command of a key string, in the order the key loop tests them; nothing for a key that
// matches none (it does nothing but draw the piece again).
std::optional<Command> CommandForKey(std::string_view key);

}  // namespace korvane::game
