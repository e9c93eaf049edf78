// Key strings as the keyboard poll returns them: "" when no key waits, one character for an
// ordinary key, or code 0 followed by the PC scan code for an extended key. One table names
// every key a host can produce; key scripts, recordings, the window and the browser all use it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::input {

inline std::string ExtendedKey(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

inline const std::string kKeyEscape = "\x1b";
inline const std::string kKeyEnter = "\r";
inline const std::string kKeyUp = ExtendedKey(72);
inline const std::string kKeyLeft = ExtendedKey(75);
inline const std::string kKeyRight = ExtendedKey(77);
inline const std::string kKeyDown = ExtendedKey(80);
inline const std::string kKeyF1 = ExtendedKey(59);
inline const std::string kKeyF2 = ExtendedKey(60);

// A key the PC keyboard gives as a fixed string: its name (as scripts, recordings and the
// manual write it) and the string. Printable characters are not in the table: each is its own
// name and its own one-character string.
struct NamedKey {
  std::string_view name;
  std::string_view key;
};

// Every named key: Esc Enter Space Tab Backspace, the cursor block (Up Down Left Right Home
// End PgUp PgDn Ins Del), F1..F12, and the combinations with Shift, Ctrl and Alt that the PC
// gives their own extended codes ("Alt+h" is code 0 and h's scan code 35, "Ctrl+Left" is 0 and
// 115). No combination gives the string of a plain key, so none of them moves the piece.
std::span<const NamedKey> NamedKeys();

// The key string of a name from the table or of one printable character; nothing otherwise.
std::optional<std::string> KeyFromName(std::string_view name);

// The name of a key string: its table name, or the character itself for a printable one;
// nothing for a string no keyboard gives.
std::optional<std::string> NameOfKey(std::string_view key);

// Which modifier keys are held with a key, as a host reports them.
enum class Modifier { None, Shift, Ctrl, Alt };

// The PC key string of a letter or digit typed with Ctrl or Alt held: Alt with a letter or a
// digit gives code 0 and the key's scan code (Alt+1..Alt+0: 120..129); Ctrl+[ gives code 27,
// which is Escape; Ctrl with a letter gives nothing the game could use, so nothing here either.
// Other keys give nothing.
std::optional<std::string> CombinedCharacterKey(char ch, Modifier modifier);

// The key string of a named base key ("Left", "F1", "Home", ...) with a modifier held: the
// combination's own entry when the table has one ("Ctrl+Left"), else the base key itself
// (Shift+Left is Left, as on the PC). Nothing for a name not in the table.
std::optional<std::string> CombinedNamedKey(std::string_view baseName, Modifier modifier);

}  // namespace korvane::input
