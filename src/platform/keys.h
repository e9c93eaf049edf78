// Key strings as the keyboard poll returns them: "" when no key waits, one character for an
// ordinary key, or code 0 followed by the PC scan code for an extended key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::platform {

inline std::string ExtendedKey(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

inline const std::string kKeyEscape = "\x1b";
inline const std::string kKeyEnter = "\r";
inline const std::string kKeyUp = ExtendedKey(72);
inline const std::string kKeyLeft = ExtendedKey(75);
inline const std::string kKeyRight = ExtendedKey(77);
inline const std::string kKeyDown = ExtendedKey(80);
inline const std::string kKeyF1 = ExtendedKey(59);
inline const std::string kKeyF2 = ExtendedKey(60);

// The key string of a named key ("Esc", "Enter", "Space", "Tab", "Backspace", "Up", "Down",
// "Left", "Right", "F1".."F12", "Home", "End", "PgUp", "PgDn", "Ins", "Del") or of one
// printable character; nothing for any other name.
std::optional<std::string> KeyFromName(std::string_view name);

}  // namespace korvane::platform
