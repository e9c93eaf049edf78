// The key loop's command table: the keys of input/commands.h, tested in its order. Case
// matters: "H" is not a refill, while both cases save and load.
#include "game/commands.h"

namespace korvane::game {

std::optional<Command> CommandForKey(std::string_view key) { return input::CommandOfKeyString(key); }

}  // namespace korvane::game
