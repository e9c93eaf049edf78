// Key names, as scripts and the manual write them, to key strings.
#include "platform/keys.h"

#include <array>
#include <utility>

namespace korvane::platform {

// Looks a name up by exact, case-sensitive match, first in a table built on the first call, then
// against two more extended keys, and last as a single character standing for itself. "F5" gives
// the two characters 0 and 63, while "f5" gives nothing.
std::optional<std::string> KeyFromName(std::string_view name) {
  static const std::array<std::pair<std::string_view, std::string>, 25> kNamed = {{
      {"Esc", kKeyEscape},       {"Enter", kKeyEnter},      {"Space", " "},
      {"Tab", "\t"},             {"Backspace", "\b"},       {"Up", kKeyUp},
      {"Down", kKeyDown},        {"Left", kKeyLeft},        {"Right", kKeyRight},
      {"F1", ExtendedKey(59)},   {"F2", ExtendedKey(60)},   {"F3", ExtendedKey(61)},
      {"F4", ExtendedKey(62)},   {"F5", ExtendedKey(63)},   {"F6", ExtendedKey(64)},
      {"F7", ExtendedKey(65)},   {"F8", ExtendedKey(66)},   {"F9", ExtendedKey(67)},
      {"F10", ExtendedKey(68)},  {"F11", ExtendedKey(133)}, {"F12", ExtendedKey(134)},
      {"Home", ExtendedKey(71)}, {"End", ExtendedKey(79)},  {"PgUp", ExtendedKey(73)},
      {"PgDn", ExtendedKey(81)},
  }};
  for (const auto& [keyName, key] : kNamed) {
    if (name == keyName) return key;
  }
  if (name == "Ins") return ExtendedKey(82);
  if (name == "Del") return ExtendedKey(83);
  // A literal space is refused here, so that key is reached only as "Space". Control characters
  // and bytes from 0x7F up also fall through to nullopt.
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) return std::string(name);
  return std::nullopt;
}

}  // namespace korvane::platform
