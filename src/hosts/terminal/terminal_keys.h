// The bytes a terminal sends for each key, turned into the game's keys: letters and digits as
// they are, Enter, Tab, Backspace, Esc, and the escape sequences of the cursor keys, the
// function keys and their combinations with Shift, Alt and Ctrl, as xterm, the Linux console
// and rxvt send them. Bytes no key of the table sends are dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::hosts::terminal {

// One key as the terminal sent it: its name in the key table ("Left", "F1", "a", "Alt+h"),
// which bindings are written in, and the key string it types.
struct TerminalKey {
  std::string name;
  std::string key;
  bool operator==(const TerminalKey&) const = default;
};

class TerminalKeyDecoder {
 public:
  // Takes the bytes read so far; gives the keys they complete. A lone Esc, or the start of a
  // sequence, is held until more bytes come or Idle says none will.
  std::vector<TerminalKey> Feed(std::string_view bytes);
  // No byte came for a moment: what is held is complete (a lone Esc is the Esc key).
  std::vector<TerminalKey> Idle();
  // Whether bytes are held, waiting for the rest of a sequence.
  bool Holding() const { return !pending_.empty(); }

 private:
  std::vector<TerminalKey> Take(bool final);
  std::string pending_;
};

// How long a held Esc waits for the rest of its sequence: a terminal sends a sequence in one
// write, so a few milliseconds is enough even over ssh, and too short for a person to type.
inline constexpr int kEscapeWaitMs = 40;

}  // namespace korvane::hosts::terminal
