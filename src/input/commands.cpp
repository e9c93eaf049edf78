// The table of commands, split into its lists once.
#include "input/commands.h"

#include <array>
#include <vector>

#include "input/keys.h"

namespace korvane::input {

namespace {

// The rows as the table writes them, before their lists are split.
struct Row {
  Command command;
  std::string_view name, label, keys, buttons;
  TouchButton touch;
};

#define KORVANE_COMMAND_ROW(command, name, label, keys, buttons, group, place, text, key, touchLabel, question) \
  Row{Command::command, name, label, keys, buttons, TouchButton{group, place, text, key, touchLabel, question}},
constexpr Row kRows[] = {KORVANE_COMMANDS(KORVANE_COMMAND_ROW)};
#undef KORVANE_COMMAND_ROW

std::vector<std::string_view> Split(std::string_view list) {
  std::vector<std::string_view> names;
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    if (space != 0) names.push_back(list.substr(0, space));
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return names;
}

struct Table {
  std::array<std::vector<std::string_view>, kCommandCount> keys, buttons;
  std::array<CommandInfo, kCommandCount> infos;
  // Every key string the game takes, with its command, in the order the key loop tests them.
  std::vector<std::pair<std::string, Command>> keyStrings;

  Table() {
    for (std::size_t i = 0; i < kCommandCount; ++i) {
      const Row& row = kRows[i];
      keys[i] = Split(row.keys);
      buttons[i] = Split(row.buttons);
      infos[i] = CommandInfo{row.command, row.name, row.label, keys[i], buttons[i], row.touch};
      for (std::string_view name : keys[i]) {
        if (std::optional<std::string> key = platform::KeyFromName(name)) keyStrings.emplace_back(*key, row.command);
      }
    }
  }
};

const Table& TheTable() {
  static const Table table;
  return table;
}

}  // namespace

static_assert(std::size(kRows) == kCommandCount);

std::span<const CommandInfo> Commands() { return TheTable().infos; }

std::optional<Command> CommandOfKeyString(std::string_view key) {
  for (const auto& [keyString, command] : TheTable().keyStrings) {
    if (key == keyString) return command;
  }
  return std::nullopt;
}

}  // namespace korvane::input
