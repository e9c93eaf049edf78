// The commands' default keys and buttons, and the translation a host applies at the edge.
#include "input/bindings.h"

#include <algorithm>

#include "input/keys.h"

namespace korvane::input {

namespace {

// The table of commands as the bindings see it: each command's key string and defaults.
struct BindableTable {
  // Owns the text that the `key` view of each entry in `commands` points into. A copied or moved
  // table would hold views into the old object, so the table has to stay where it was built.
  std::array<std::string, kCommandCount> keys;
  std::array<BindableCommand, kCommandCount> commands;

  // Fills `keys[i]` before `commands[i]`, because the entry takes a view of that string. The
  // command's key string comes from the first name in its row: Save lists "s S", so "s" is what
  // another key bound to Save sends. `front()` needs each row to name at least one key.
  BindableTable() {
    for (std::size_t i = 0; i < kCommandCount; ++i) {
      const input::CommandInfo& info = input::Commands()[i];
      keys[i] = KeyFromName(info.keys.front()).value_or(std::string());
      commands[i] = BindableCommand{info.name, info.label, keys[i], info.keys, info.buttons};
    }
  }
};

// Built on the first call and kept until the program ends, so the views and spans handed out from
// it stay valid. Callers get a reference, not a copy, for the same reason.
const BindableTable& Table() {
  static const BindableTable table;
  return table;
}

// `KeypadKey` cuts the two letters "KP" off these names to get the typed character, so a new entry
// must keep that form or get a case of its own there, as "KPEnter" has.
constexpr std::string_view kKeypad[] = {"KP0", "KP1", "KP2", "KP3", "KP4", "KP5", "KP6", "KP7",
                                        "KP8", "KP9", "KP.", "KP/", "KP*", "KP-", "KP+", "KPEnter"};

// SDL's names for the game controller buttons and the sticks and triggers pushed one way.
constexpr std::string_view kButtons[] = {"a",
                                         "b",
                                         "x",
                                         "y",
                                         "back",
                                         "guide",
                                         "start",
                                         "leftstick",
                                         "rightstick",
                                         "leftshoulder",
                                         "rightshoulder",
                                         "dpup",
                                         "dpdown",
                                         "dpleft",
                                         "dpright",
                                         "misc1",
                                         "paddle1",
                                         "paddle2",
                                         "paddle3",
                                         "paddle4",
                                         "touchpad",
                                         "-leftx",
                                         "+leftx",
                                         "-lefty",
                                         "+lefty",
                                         "-rightx",
                                         "+rightx",
                                         "-righty",
                                         "+righty",
                                         "+lefttrigger",
                                         "+righttrigger"};

bool Contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

void Remove(std::vector<std::string>& list, std::string_view name) {
  list.erase(std::remove(list.begin(), list.end(), name), list.end());
}

// Whether the game takes a key string as some command's (s and S both save).
std::optional<std::size_t> CommandOfString(std::string_view key) {
  // The enum value serves as the index, since the enum and the tables are expanded from the same
  // rows in the same order.
  if (std::optional<input::Command> command = input::CommandOfKeyString(key)) return static_cast<std::size_t>(*command);
  return std::nullopt;
}

// The key string to send for a command: the key's own when the game takes it as that command
// already ("S" stays "S"), else the command's.
std::string Send(std::size_t command, std::string_view ownKey) {
  // An own key that is no command's gives an empty optional, which compares unequal to every
  // index, so the command's key string is sent.
  if (CommandOfString(ownKey) == command) return std::string(ownKey);
  return std::string(Table().commands[command].key);
}

std::optional<std::size_t> CommandIn(const std::array<std::vector<std::string>, kCommandCount>& lists,
                                     std::string_view name) {
  // The first command in table order wins if a name stands in two lists. `Bind` keeps a name with
  // one owner, but the lists are public and can be filled without it.
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    if (Contains(lists[i], name)) return i;
  }
  return std::nullopt;
}

// The one place where the binding rules are kept, for keys and buttons alike. Every refusal
// returns before the lists are touched, so a caller can try a name and report the outcome without
// undoing anything.
BindOutcome Bind(std::array<std::vector<std::string>, kCommandCount>& lists, std::size_t command, std::string_view name,
                 std::string_view reserved, bool known, std::optional<std::size_t>* previous) {
  // Cleared first, so that a refusal doesn't leave the caller with the index from an earlier call.
  if (previous != nullptr) previous->reset();
  if (!known) return BindOutcome::Unknown;
  // Tested before the owner is looked up, so the answer holds even when Quit's list doesn't
  // contain the reserved name.
  if (name == reserved) return command == kQuitCommand ? BindOutcome::AlreadyThere : BindOutcome::Reserved;
  const std::optional<std::size_t> owner = CommandIn(lists, name);
  if (owner == command) return BindOutcome::AlreadyThere;
  // With the defaults, binding "h" to Save stops here with WouldEmpty, as "h" is Refill's one key.
  // Binding "S" to Load goes through: Save keeps "s", and Load then has "l", "L" and "S".
  if (owner) {
    // Quit always keeps its reserved key, so its extra ones may all go.
    if (lists[*owner].size() == 1 && *owner != kQuitCommand) return BindOutcome::WouldEmpty;
    Remove(lists[*owner], name);
    if (previous != nullptr) *previous = owner;
  }
  lists[command].emplace_back(name);
  return BindOutcome::Bound;
}

}  // namespace

std::span<const BindableCommand> BindableCommands() { return Table().commands; }

std::optional<std::size_t> CommandByName(std::string_view name) {
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    if (Table().commands[i].name == name) return i;
  }
  return std::nullopt;
}

bool IsBindableKey(std::string_view name) { return KeyFromName(name).has_value() || KeypadKey(name).has_value(); }

std::optional<std::string> KeypadKey(std::string_view name) {
  // Names outside the list end here, so the `substr` below can rely on the prefix: "KP4" gives "4"
  // and "KP." gives ".".
  if (std::find(std::begin(kKeypad), std::end(kKeypad), name) == std::end(kKeypad)) return std::nullopt;
  if (name == "KPEnter") return std::string(kKeyEnter);
  return std::string(name.substr(2));
}

bool IsBindableButton(std::string_view name) {
  // Looks for the whole name in the list, so "back+a" is not plain. That makes "back+back+a" fail
  // below, and "back+" fails too, because its empty rest is in no entry.
  auto plain = [](std::string_view button) {
    return std::find(std::begin(kButtons), std::end(kButtons), button) != std::end(kButtons);
  };
  if (name.starts_with("back+")) {
    std::string_view other = name.substr(5);
    return other != "back" && plain(other);
  }
  return plain(name);
}

std::span<const std::string_view> PadButtonNames() { return kButtons; }

Bindings Bindings::Defaults() {
  Bindings bindings;
  // Copies the rows without going through `Bind`, so the table of commands itself must not give
  // one name to two commands.
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    for (std::string_view key : Table().commands[i].defaultKeys) bindings.keys[i].emplace_back(key);
    for (std::string_view button : Table().commands[i].defaultButtons) bindings.buttons[i].emplace_back(button);
  }
  return bindings;
}

Bindings Bindings::FromLists(const std::array<std::vector<std::string>, kCommandCount>& keys,
                             const std::array<std::vector<std::string>, kCommandCount>& buttons) {
  const Bindings defaults = Defaults();
  Bindings bindings = defaults;
  // One kind from its lists, or its defaults when the lists break a rule.
  auto take = [](const std::array<std::vector<std::string>, kCommandCount>& lists,
                 std::array<std::vector<std::string>, kCommandCount>& into, std::string_view reserved, bool pad) {
    // Built apart from `into`, so a rule broken halfway through leaves the defaults there
    // untouched.
    std::array<std::vector<std::string>, kCommandCount> made;
    // Put in first, so Quit's list can't be empty. The reserved name given again for Quit is then
    // AlreadyThere, while under another command it is Reserved and rejects the whole kind.
    made[kQuitCommand].emplace_back(reserved);
    for (std::size_t i = 0; i < kCommandCount; ++i) {
      for (const std::string& name : lists[i]) {
        const bool known = pad ? IsBindableButton(name) : IsBindableKey(name);
        // A name given twice goes to the later command if the earlier one has another left: Save
        // "s S" and Load "S l" end as Save "s" and Load "S l". With just "s" for both, the outcome
        // is WouldEmpty and the defaults stay.
        const BindOutcome outcome = Bind(made, i, name, reserved, known, nullptr);
        if (outcome != BindOutcome::Bound && outcome != BindOutcome::AlreadyThere) return;
      }
      // Checking each command once is enough, as `Bind` won't take the last name from an earlier
      // one.
      if (made[i].empty()) return;
    }
    into = std::move(made);
  };
  // The kinds are judged separately: a bad button list doesn't discard good keys.
  take(keys, bindings.keys, kReservedKey, false);
  take(buttons, bindings.buttons, kReservedButton, true);
  return bindings;
}

std::optional<std::size_t> Bindings::CommandOfKey(std::string_view name) const {
  if (name == kReservedKey) return kQuitCommand;
  return CommandIn(keys, name);
}

std::optional<std::size_t> Bindings::CommandOfButton(std::string_view name) const {
  if (name == kReservedButton) return kQuitCommand;
  return CommandIn(buttons, name);
}

BindOutcome Bindings::BindKey(std::size_t command, std::string_view name, std::optional<std::size_t>* previous) {
  // `Bind` indexes the lists with `command` unchecked, so the range is tested here.
  if (command >= kCommandCount) return BindOutcome::Unknown;
  return Bind(keys, command, name, kReservedKey, IsBindableKey(name), previous);
}

BindOutcome Bindings::BindButton(std::size_t command, std::string_view name, std::optional<std::size_t>* previous) {
  if (command >= kCommandCount) return BindOutcome::Unknown;
  return Bind(buttons, command, name, kReservedButton, IsBindableButton(name), previous);
}

std::string Bindings::TranslateKey(std::string_view name, std::string_view ownKey) const {
  // Goes by the string typed, before any binding is asked, so a key that types Escape keeps doing
  // so under whatever name it arrives.
  if (ownKey == kKeyEscape) return kKeyEscape;
  if (std::optional<std::size_t> command = CommandOfKey(name)) return Send(*command, ownKey);
  // The physical name had its turn above, so a binding of "KP4" itself beats that of the "Left" it
  // types. The lookup is skipped when both names are equal, as it would give the same answer.
  if (std::optional<std::string> typed = NameOfKey(ownKey); typed && *typed != name) {
    if (std::optional<std::size_t> command = CommandOfKey(*typed)) return Send(*command, ownKey);
  }
  // If Refill was moved from "h" to "r", pressing "h" finds no binding, yet its string would still
  // refill. Enter is sent in its place.
  if (CommandOfString(ownKey)) return kKeyEnter;
  return std::string(ownKey);
}

std::optional<std::string> Bindings::TranslateNamedKey(std::string_view name) const {
  std::optional<std::string> own = KeyFromName(name);
  if (!own) own = KeypadKey(name);
  if (!own) return std::nullopt;
  return TranslateKey(name, *own);
}

std::string Bindings::TranslateButton(std::string_view name) const {
  // A button types nothing of its own, so there is no own string to keep as `Send` does. Names
  // that are no button fall through to Enter as well.
  if (std::optional<std::size_t> command = CommandOfButton(name)) return std::string(Table().commands[*command].key);
  return kKeyEnter;
}

}  // namespace korvane::input
