// The key loop's command table.
#include "game/commands.h"

#include <array>
#include <utility>

#include "input/keys.h"

namespace korvane::game {

namespace {

// Case matters: "H" is not a refill, while both cases save and load.
const std::array<std::pair<std::string_view, Command>, 12>& Table() {
  using namespace platform;
  static const std::array<std::pair<std::string_view, Command>, 12> table = {{
      {kKeyEscape, Command::Quit},
      {kKeyLeft, Command::MoveLeft},
      {kKeyRight, Command::MoveRight},
      {kKeyUp, Command::Cycle},
      {kKeyDown, Command::Down},
      {"s", Command::Save},
      {"S", Command::Save},
      {"l", Command::Load},
      {"L", Command::Load},
      {"h", Command::Refill},
      {kKeyF1, Command::Background},
      {kKeyF2, Command::Gaps},
  }};
  return table;
}

}  // namespace

std::optional<Command> CommandForKey(std::string_view key) {
  for (const auto& [keyString, command] : Table()) {
    if (key == keyString) return command;
  }
  return std::nullopt;
}

}  // namespace korvane::game
