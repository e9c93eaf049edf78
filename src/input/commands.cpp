// The table of commands, its lists split when the program is compiled.
#include "input/commands.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/keys.h"

namespace korvane::input {

namespace {

// A space-separated list of names, split.
struct Names {
  // Room for four names in a row's list; `count` tells how many slots are filled.
  std::array<std::string_view, 4> names{};
  std::size_t count = 0;
};

// For "s S" the first space is at 1, so "s" is stored and two characters are dropped; then no
// space is found, "S" is stored whole and the loop ends. The names are views into `list`, which
// must outlive them, as the string literals of the table do.
constexpr Names Split(std::string_view list) {
  Names split;
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    // A space at 0 means a leading or doubled space and stores no empty name. `at` makes a fifth
    // name an error when the tables below are compiled, rather than a write past the array.
    if (space != 0) split.names.at(split.count++) = list.substr(0, space);
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return split;
}

#define KORVANE_COMMAND_KEYS(command, name, label, keys, ...) Split(keys),
constexpr Names kKeys[] = {KORVANE_COMMANDS(KORVANE_COMMAND_KEYS)};
#undef KORVANE_COMMAND_KEYS
#define KORVANE_COMMAND_BUTTONS(command, name, label, keys, buttons, ...) Split(buttons),
constexpr Names kButtons[] = {KORVANE_COMMANDS(KORVANE_COMMAND_BUTTONS)};
#undef KORVANE_COMMAND_BUTTONS

// Covers the filled slots alone. The span points into `names`, so it must be given an object that
// lasts, such as an entry of `kKeys`, and not a temporary.
constexpr std::span<const std::string_view> Span(const Names& names) { return {names.names.data(), names.count}; }

// Indexing by the command's value finds its own row because the enum and both arrays expand the
// same table.
#define KORVANE_COMMAND_INFO(command, name, label, keys, buttons, group, place, text, key, touchLabel, question) \
  CommandInfo{Command::command,                                                                                  \
              name,                                                                                              \
              label,                                                                                             \
              Span(kKeys[static_cast<std::size_t>(Command::command)]),                                           \
              Span(kButtons[static_cast<std::size_t>(Command::command)]),                                        \
              TouchButton{group, place, text, key, touchLabel, question}},
constexpr CommandInfo kInfos[] = {KORVANE_COMMANDS(KORVANE_COMMAND_INFO)};
#undef KORVANE_COMMAND_INFO

static_assert(std::size(kInfos) == kCommandCount);

}  // namespace

std::span<const CommandInfo> Commands() { return kInfos; }

std::optional<Command> CommandOfKeyString(std::string_view key) {
  // Every command's key strings, in the table's order, looked up by name once: the game asks
  // for each key it takes.
  struct KeyOf {
    std::string key;
    Command command;
  };
  // Built on the first call, then reused. Save gives two entries, "s" and "S", both leading to the
  // same command.
  static const std::vector<KeyOf> keys = [] {
    std::vector<KeyOf> list;
    for (const CommandInfo& info : kInfos) {
      for (std::string_view name : info.keys) {
        // A name without a key string is left out, so it can't match an input.
        if (std::optional<std::string> string = KeyFromName(name)) list.push_back({std::move(*string), info.command});
      }
    }
    return list;
  }();
  // The first match wins, so a key listed under two commands would go to the earlier row.
  for (const KeyOf& entry : keys) {
    if (entry.key == key) return entry.command;
  }
  return std::nullopt;
}

}  // namespace korvane::input
