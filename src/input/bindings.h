// The player's bindings: which physical keys and pad buttons send each command's key string.
// A host asks these at the edge, so the game, its command table and its recordings only ever
// see the key strings the commands have always had.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/commands.h"

namespace korvane::input {

// The commands in the order the key loop tests them (input/commands.h); the index is the
// command's place in every table below.
inline constexpr std::size_t kQuitCommand = static_cast<std::size_t>(Command::Quit);

struct BindableCommand {
  std::string_view name;   // its name in the settings file
  std::string_view label;  // what it does, in the words of the setup screen
  std::string_view key;    // the key string the game takes for it
  std::span<const std::string_view> defaultKeys;
  std::span<const std::string_view> defaultButtons;
};

// All commands, Quit first.
std::span<const BindableCommand> BindableCommands();
// The index of a command by its file name; nothing for a name that is no command.
std::optional<std::size_t> CommandByName(std::string_view name);

// Escape always ends the game, and Back with Start on a pad, whatever the bindings say: a
// player can never lock themselves out.
inline constexpr std::string_view kReservedKey = "Esc";
inline constexpr std::string_view kReservedButton = "back+start";

// Whether a name is a key a binding can hold: a name of the key table, one printable
// character, or a keypad key (KP0..KP9, KP., KP/, KP*, KP-, KP+, KPEnter).
bool IsBindableKey(std::string_view name);
// The key string a keypad key types with NumLock on, which it sends when nothing binds it.
std::optional<std::string> KeypadKey(std::string_view name);
// Whether a name is a pad button a binding can hold: SDL's game controller names ("a",
// "dpleft", "leftshoulder", ...), a stick or trigger pushed one way ("-leftx", "+lefty",
// "+lefttrigger"), or Back held with another button ("back+a").
bool IsBindableButton(std::string_view name);
std::span<const std::string_view> PadButtonNames();

// What binding one more key or button to a command would do.
enum class BindOutcome {
  Bound,         // done
  AlreadyThere,  // the command had it already
  Reserved,      // Esc or Back+Start: always Quit, never another command
  Unknown,       // not a key (or button) name
  WouldEmpty,    // it is another command's only key: taking it would leave that one with none
};

struct Bindings {
  // Per command: the physical key names and pad button names that send it. Quit's lists are
  // the extra ones; the reserved key and button send Quit besides.
  std::array<std::vector<std::string>, kCommandCount> keys;
  std::array<std::vector<std::string>, kCommandCount> buttons;

  static Bindings Defaults();

  // Bindings made from lists of names, per command, as a page keeps them: each name bound as
  // BindKey or BindButton would bind it, in the commands' order. A kind (keys or buttons)
  // whose lists leave some command without a name, or hold a name that is no key (button),
  // keeps its defaults whole; the reserved key and button always stay Quit's.
  static Bindings FromLists(const std::array<std::vector<std::string>, kCommandCount>& keys,
                            const std::array<std::vector<std::string>, kCommandCount>& buttons);

  // The command a key or button name is bound to, if any.
  std::optional<std::size_t> CommandOfKey(std::string_view name) const;
  std::optional<std::size_t> CommandOfButton(std::string_view name) const;

  // Binds a key to a command, taking it from the command that had it (whose index goes into
  // *previous). Refused, with the bindings unchanged, unless the outcome is Bound.
  BindOutcome BindKey(std::size_t command, std::string_view name, std::optional<std::size_t>* previous = nullptr);
  BindOutcome BindButton(std::size_t command, std::string_view name, std::optional<std::size_t>* previous = nullptr);

  // The key string a host queues for a physical key: `name` is what the player pressed
  // ("a", "Left", "KP4") and `ownKey` the key string it types when nothing binds it. The key's
  // own command when bound, or the command of the key it types ("KP4" with NumLock off types
  // Left); otherwise its own string, unless that string is some command's, which the player
  // has bound elsewhere: then Enter, which ends the title and does nothing in play.
  std::string TranslateKey(std::string_view name, std::string_view ownKey) const;
  // The same for a key by name alone, as a script or the page names it: a key of the table,
  // one printable character, or a keypad key typing its character (NumLock on). Nothing for
  // a name that is no key.
  std::optional<std::string> TranslateNamedKey(std::string_view name) const;
  // The same for a pad button: its command's key, or Enter.
  std::string TranslateButton(std::string_view name) const;

  bool operator==(const Bindings&) const = default;
};

}  // namespace korvane::input
