// The table of named keys and the PC's codes for keys typed with a modifier.
#include "input/keys.h"

#include <array>
#include <cctype>

namespace korvane::input {

namespace {

// Translates between key names and key strings in both directions, and works out the string when a
// modifier is held. The fixed table is searched first; printable characters and Alt with a letter
// are computed, so they need no entries. The two modifier functions build a prefixed name or a
// scan code and lean on the same name lookup, so a new combination usually needs only a table
// entry. The macro gives the length 2 itself, because a view made from a plain literal would end
// at the leading zero byte and be empty.
#define KORVANE_EXT(code) std::string_view("\0" code, 2)

// Scan codes as octal escapes keep the table one string per key: "\110" is 72, Up.
constexpr NamedKey kTable[] = {
    {"Esc", "\x1b"},
    {"Enter", "\r"},
    {"Space", " "},
    {"Tab", "\t"},
    {"Backspace", "\b"},
    {"Up", KORVANE_EXT("\110")},     // 72
    {"Down", KORVANE_EXT("\120")},   // 80
    {"Left", KORVANE_EXT("\113")},   // 75
    {"Right", KORVANE_EXT("\115")},  // 77
    {"Home", KORVANE_EXT("\107")},   // 71
    {"End", KORVANE_EXT("\117")},    // 79
    {"PgUp", KORVANE_EXT("\111")},   // 73
    {"PgDn", KORVANE_EXT("\121")},   // 81
    {"Ins", KORVANE_EXT("\122")},    // 82
    {"Del", KORVANE_EXT("\123")},    // 83
    {"F1", KORVANE_EXT("\073")},     // 59
    {"F2", KORVANE_EXT("\074")},     // 60
    {"F3", KORVANE_EXT("\075")},     // 61
    {"F4", KORVANE_EXT("\076")},     // 62
    {"F5", KORVANE_EXT("\077")},     // 63
    {"F6", KORVANE_EXT("\100")},     // 64
    {"F7", KORVANE_EXT("\101")},     // 65
    {"F8", KORVANE_EXT("\102")},     // 66
    {"F9", KORVANE_EXT("\103")},     // 67
    {"F10", KORVANE_EXT("\104")},    // 68
    {"F11", KORVANE_EXT("\205")},    // 133
    {"F12", KORVANE_EXT("\206")},    // 134
    // Shift with a function key: 84..93, 135, 136.
    {"Shift+F1", KORVANE_EXT("\124")},  // 84
    {"Shift+F2", KORVANE_EXT("\125")},
    {"Shift+F3", KORVANE_EXT("\126")},
    {"Shift+F4", KORVANE_EXT("\127")},
    {"Shift+F5", KORVANE_EXT("\130")},
    {"Shift+F6", KORVANE_EXT("\131")},
    {"Shift+F7", KORVANE_EXT("\132")},
    {"Shift+F8", KORVANE_EXT("\133")},
    {"Shift+F9", KORVANE_EXT("\134")},
    {"Shift+F10", KORVANE_EXT("\135")},  // 93
    {"Shift+F11", KORVANE_EXT("\207")},  // 135
    {"Shift+F12", KORVANE_EXT("\210")},  // 136
    // Ctrl with a function key: 94..103, 137, 138.
    {"Ctrl+F1", KORVANE_EXT("\136")},  // 94
    {"Ctrl+F2", KORVANE_EXT("\137")},
    {"Ctrl+F3", KORVANE_EXT("\140")},
    {"Ctrl+F4", KORVANE_EXT("\141")},
    {"Ctrl+F5", KORVANE_EXT("\142")},
    {"Ctrl+F6", KORVANE_EXT("\143")},
    {"Ctrl+F7", KORVANE_EXT("\144")},
    {"Ctrl+F8", KORVANE_EXT("\145")},
    {"Ctrl+F9", KORVANE_EXT("\146")},
    {"Ctrl+F10", KORVANE_EXT("\147")},  // 103
    {"Ctrl+F11", KORVANE_EXT("\211")},  // 137
    {"Ctrl+F12", KORVANE_EXT("\212")},  // 138
    // Alt with a function key: 104..113, 139, 140.
    {"Alt+F1", KORVANE_EXT("\150")},  // 104
    {"Alt+F2", KORVANE_EXT("\151")},
    {"Alt+F3", KORVANE_EXT("\152")},
    {"Alt+F4", KORVANE_EXT("\153")},
    {"Alt+F5", KORVANE_EXT("\154")},
    {"Alt+F6", KORVANE_EXT("\155")},
    {"Alt+F7", KORVANE_EXT("\156")},
    {"Alt+F8", KORVANE_EXT("\157")},
    {"Alt+F9", KORVANE_EXT("\160")},
    {"Alt+F10", KORVANE_EXT("\161")},  // 113
    {"Alt+F11", KORVANE_EXT("\213")},  // 139
    {"Alt+F12", KORVANE_EXT("\214")},  // 140
    // Ctrl with the cursor block.
    {"Ctrl+Left", KORVANE_EXT("\163")},   // 115
    {"Ctrl+Right", KORVANE_EXT("\164")},  // 116
    {"Ctrl+End", KORVANE_EXT("\165")},    // 117
    {"Ctrl+PgDn", KORVANE_EXT("\166")},   // 118
    {"Ctrl+Home", KORVANE_EXT("\167")},   // 119
    {"Ctrl+PgUp", KORVANE_EXT("\204")},   // 132
    {"Ctrl+Up", KORVANE_EXT("\215")},     // 141
    {"Ctrl+Down", KORVANE_EXT("\221")},   // 145
    {"Ctrl+Ins", KORVANE_EXT("\222")},    // 146
    {"Ctrl+Del", KORVANE_EXT("\223")},    // 147
    // Alt with the cursor block.
    {"Alt+Home", KORVANE_EXT("\227")},   // 151
    {"Alt+Up", KORVANE_EXT("\230")},     // 152
    {"Alt+PgUp", KORVANE_EXT("\231")},   // 153
    {"Alt+Left", KORVANE_EXT("\233")},   // 155
    {"Alt+Right", KORVANE_EXT("\235")},  // 157
    {"Alt+End", KORVANE_EXT("\237")},    // 159
    {"Alt+Down", KORVANE_EXT("\240")},   // 160
    {"Alt+PgDn", KORVANE_EXT("\241")},   // 161
    {"Alt+Ins", KORVANE_EXT("\242")},    // 162
    {"Alt+Del", KORVANE_EXT("\243")},    // 163
    // Alt with the digits: 120..129.
    {"Alt+1", KORVANE_EXT("\170")},  // 120
    {"Alt+2", KORVANE_EXT("\171")},
    {"Alt+3", KORVANE_EXT("\172")},
    {"Alt+4", KORVANE_EXT("\173")},
    {"Alt+5", KORVANE_EXT("\174")},
    {"Alt+6", KORVANE_EXT("\175")},
    {"Alt+7", KORVANE_EXT("\176")},
    {"Alt+8", KORVANE_EXT("\177")},
    {"Alt+9", KORVANE_EXT("\200")},
    {"Alt+0", KORVANE_EXT("\201")},  // 129
    // Alt with Escape, Backspace and Enter on the main block.
    {"Alt+Esc", KORVANE_EXT("\001")},        // 1
    {"Alt+Backspace", KORVANE_EXT("\016")},  // 14
    {"Shift+Tab", KORVANE_EXT("\017")},      // 15
};

#undef KORVANE_EXT

// The letters' scan codes, a to z, as Alt+letter gives them.
constexpr std::array<int, 26> kLetterScanCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Accepts codes 33 to 126. Space is left out because the table names it "Space", and bytes from
// 128 up fail one bound or the other whether char is signed or not.
bool Printable(std::string_view key) { return key.size() == 1 && key[0] > ' ' && key[0] < 0x7F; }

// The text must match the spelling of the table's names exactly, plus sign included, since the
// result is glued to a base name and looked up.
const char* Prefix(Modifier modifier) {
  switch (modifier) {
    case Modifier::Shift:
      return "Shift+";
    case Modifier::Ctrl:
      return "Ctrl+";
    case Modifier::Alt:
      return "Alt+";
    case Modifier::None:
      break;
  }
  return "";
}

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run and keeps the
// table's order.
std::span<const NamedKey> NamedKeys() { return kTable; }

// Names are matched with their case: "Left" is found, "left" is not. A lone space gives nothing,
// as its name is "Space".
std::optional<std::string> KeyFromName(std::string_view name) {
  for (const NamedKey& entry : kTable) {
    if (entry.name == name) return std::string(entry.key);
  }
  // The case is kept here, so "a" and "A" are two different keys.
  if (Printable(name)) return std::string(name);
  // Alt with a letter is named after the letter: "Alt+h".
  if (name.size() == 5 && name.starts_with("Alt+")) return CombinedCharacterKey(name[4], Modifier::Alt);
  // Names such as "Ctrl+a" or "Shift+Left", which have no entry, end here.
  return std::nullopt;
}

// The reverse of KeyFromName: a name returned here leads back to the same key string. The table
// goes first, so "\r" comes out as "Enter" and " " as "Space".
std::optional<std::string> NameOfKey(std::string_view key) {
  for (const NamedKey& entry : kTable) {
    if (entry.key == key) return std::string(entry.name);
  }
  if (Printable(key)) return std::string(key);
  // The size is tested before the bytes are read, so an empty string falls through to no name.
  if (key.size() == 2 && key[0] == '\0') {
    for (std::size_t i = 0; i < kLetterScanCodes.size(); ++i) {
      // Code 35 sits at index 7, and 'a' + 7 is 'h', giving "Alt+h".
      if (static_cast<unsigned char>(key[1]) == kLetterScanCodes[i])
        return "Alt+" + std::string(1, static_cast<char>('a' + i));
    }
  }
  return std::nullopt;
}

// With no modifier or with Shift the answer is nothing, not the plain character, so a caller has
// to handle those itself.
std::optional<std::string> CombinedCharacterKey(char ch, Modifier modifier) {
  if (modifier == Modifier::Ctrl && ch == '[') return kKeyEscape;  // code 27, as on the PC
  if (modifier != Modifier::Alt) return std::nullopt;
  // The cast matters because tolower is undefined for negative values other than EOF. Folding the
  // case makes Alt+H and Alt+h the same key.
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The range test keeps the index within 0 to 25; 'h' gives index 7 and so code 35.
  if (lower >= 'a' && lower <= 'z') return ExtendedKey(kLetterScanCodes[static_cast<std::size_t>(lower - 'a')]);
  // This calls back into KeyFromName, which finds "Alt+0" to "Alt+9" in the table before reaching
  // its own Alt branch, so the two functions do not loop.
  if (ch >= '0' && ch <= '9') return KeyFromName(std::string("Alt+") + ch);
  return std::nullopt;
}

// The base is looked up first, so an unknown name gives nothing whatever the modifier.
std::optional<std::string> CombinedNamedKey(std::string_view baseName, Modifier modifier) {
  std::optional<std::string> base = KeyFromName(baseName);
  if (!base || modifier == Modifier::None) return base;
  // "Ctrl" with "Left" finds "Ctrl+Left", code 115, while "Shift+Left" has no entry and falls back
  // to plain Left, code 75.
  if (std::optional<std::string> combined = KeyFromName(std::string(Prefix(modifier)) + std::string(baseName))) {
    return combined;
  }
  return base;
}

}  // namespace korvane::input
