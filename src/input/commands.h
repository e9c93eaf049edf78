// The commands, one row each, in the order the key loop tests them. Everything that names a
// command reads this table: the game's command table (key string -> Command), the bindings and
// their defaults, the settings file, the setup screen, and the page's settings panel and touch
// buttons (through commands.js, which tools/page_commands.cpp writes from this table
// when the page is built). Adding a command is adding its row here, then what it does to the
// play step (game/play.cpp) and what it says (game/describe.cpp); the compiler names both.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::input {

// X(Command, name, label, keys, buttons, touch group, touch place, touch text, touch key,
//   touch label, touch question)
//   name      its name in the settings file and the page
//   label     what it does, in the words of the setup screen and the page's settings panel
//   keys      the keys the game takes for it, by name, space-separated; the first is the key
//             the command sends when another key is bound to it, and all are its default keys
//   buttons   its default pad buttons, space-separated
//   touch     the page's touch button: its group ("game", "moves" or "drops"), its place in
//             the group, its text, its key in small print, its spoken label, and the question
//             it asks first ("" for none)
// clang-format off
#define KORVANE_COMMANDS(X) \
  X(Quit,       "quit",       "Quit the game",                   "Esc",   "back+start",     "game",  6, "End",               "Esc",    "End the game (Esc)",                         "End the game?") \
  X(MoveLeft,   "left",       "Move the piece left",             "Left",  "dpleft -leftx",  "moves", 1, "\u25c0 Left",      "\u2190", "Left: move the piece (Left)",                "") \
  X(MoveRight,  "right",      "Move the piece right",            "Right", "dpright +leftx", "moves", 2, "Right \u25b6",     "\u2192", "Right: move the piece (Right)",              "") \
  X(Cycle,      "cycle",      "Cycle the gems (top to bottom)",  "Up",    "dpup b",         "drops", 1, "\u21bb Cycle",     "\u2191", "Cycle the gems (Up)",                        "") \
  X(Down,       "down",       "Step down (lands when resting)",  "Down",  "dpdown a",       "drops", 2, "\u25bc Down",      "\u2193", "Down: step down, hold to keep going (Down)", "") \
  X(Save,       "save",       "Save the game",                   "s S",   "back+a",         "game",  4, "Save",              "s",      "Save the game (s)",                          "") \
  X(Load,       "load",       "Load the saved game",             "l L",   "back+b",         "game",  5, "Load",              "l",      "Load the saved game (l)",                    "") \
  X(Refill,     "refill",     "Refill the piece, one colour",    "h",     "y",              "game",  1, "Refill",            "h",      "Refill the piece (h)",                       "") \
  X(Background, "background", "Board background: stripes/plain", "F1",    "leftshoulder",   "game",  2, "Stripes",           "F1",     "Stripes: the board's background (F1)",       "") \
  X(Gaps,       "gaps",       "Board cells: gaps/none",          "F2",    "rightshoulder",  "game",  3, "Gaps",              "F2",     "Gaps between the cells (F2)",                "")
// clang-format on

enum class Command {
#define KORVANE_COMMAND_ENUM(command, ...) command,
  KORVANE_COMMANDS(KORVANE_COMMAND_ENUM)
#undef KORVANE_COMMAND_ENUM
};

// The commands' names, in the table's order; there are as many commands.
inline constexpr std::string_view kCommandNames[] = {
#define KORVANE_COMMAND_NAME(command, name, ...) name,
    KORVANE_COMMANDS(KORVANE_COMMAND_NAME)
#undef KORVANE_COMMAND_NAME
};
inline constexpr std::size_t kCommandCount = std::size(kCommandNames);

// The page's touch button of a command.
struct TouchButton {
  std::string_view group;  // "game", "moves" or "drops"
  int place;               // 1, 2, ... within its group
  std::string_view text;
  std::string_view key;  // in small print under the text
  std::string_view label;
  std::string_view question;  // asked first when not empty
};

struct CommandInfo {
  Command command;
  std::string_view name;
  std::string_view label;
  std::span<const std::string_view> keys;     // the key names the game takes; the default keys
  std::span<const std::string_view> buttons;  // the default pad buttons
  TouchButton touch;
};

// Every command, in the table's order: Commands()[i].command is Command(i).
std::span<const CommandInfo> Commands();
inline const CommandInfo& InfoOf(Command command) { return Commands()[static_cast<std::size_t>(command)]; }

// The command of a key string the game reads, testing the commands in the table's order;
// nothing for a key that is no command's. Keys are compared whole, byte for byte.
std::optional<Command> CommandOfKeyString(std::string_view key);

}  // namespace korvane::input
