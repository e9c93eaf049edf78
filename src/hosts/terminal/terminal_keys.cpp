// The terminal's key bytes.
#include "hosts/terminal/terminal_keys.h"

#include <optional>

#include "input/keys.h"

namespace korvane::hosts::terminal {

using namespace input;  // the keys, bindings and queue of input/

namespace {

constexpr char kEsc = '\x1b';

std::optional<TerminalKey> Named(std::string_view name, Modifier modifier = Modifier::None) {
  std::optional<std::string> key = CombinedNamedKey(name, modifier);
  if (!key) return std::nullopt;
  return TerminalKey{NameOfKey(*key).value_or(std::string(name)), *key};
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl); the PC has codes for one at a time.
Modifier ModifierOf(int parameter) {
  const int bits = parameter - 1;
  if (bits <= 0) return Modifier::None;
  if ((bits & 4) != 0) return Modifier::Ctrl;
  if ((bits & 2) != 0) return Modifier::Alt;
  return Modifier::Shift;
}

// The key of a final letter after ESC [ or ESC O: cursor keys, Home, End, F1..F4.
std::optional<std::string_view> LetterKey(char letter) {
  switch (letter) {
    case 'A':
      return "Up";
    case 'B':
      return "Down";
    case 'C':
      return "Right";
    case 'D':
      return "Left";
    case 'H':
      return "Home";
    case 'F':
      return "End";
    case 'P':
      return "F1";
    case 'Q':
      return "F2";
    case 'R':
      return "F3";
    case 'S':
      return "F4";
    default:
      return std::nullopt;
  }
}

// The key of ESC [ N ~.
std::optional<std::string_view> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return "Home";
    case 2:
      return "Ins";
    case 3:
      return "Del";
    case 4:
    case 8:
      return "End";
    case 5:
      return "PgUp";
    case 6:
      return "PgDn";
    case 11:
      return "F1";
    case 12:
      return "F2";
    case 13:
      return "F3";
    case 14:
      return "F4";
    case 15:
      return "F5";
    case 17:
      return "F6";
    case 18:
      return "F7";
    case 19:
      return "F8";
    case 20:
      return "F9";
    case 21:
      return "F10";
    case 23:
      return "F11";
    case 24:
      return "F12";
    default:
      return std::nullopt;
  }
}

std::optional<TerminalKey> PlainByte(char c) {
  switch (c) {
    case '\r':
    case '\n':
      return Named("Enter");
    case '\t':
      return Named("Tab");
    case '\x7f':
    case '\b':
      return Named("Backspace");
    case ' ':
      return Named("Space");
    default:
      break;
  }
  if (c > ' ' && c < '\x7f') return TerminalKey{std::string(1, c), std::string(1, c)};
  return std::nullopt;  // other control bytes and the bytes of non-ASCII text
}

}  // namespace

std::vector<TerminalKey> TerminalKeyDecoder::Feed(std::string_view bytes) {
  pending_ += bytes;
  return Take(false);
}

std::vector<TerminalKey> TerminalKeyDecoder::Idle() { return Take(true); }

// Takes keys off the front of the held bytes. `final`: nothing more is coming, so an
// unfinished sequence is an Esc followed by the bytes typed after it.
std::vector<TerminalKey> TerminalKeyDecoder::Take(bool final) {
  std::vector<TerminalKey> keys;
  std::size_t at = 0;
  auto add = [&keys](std::optional<TerminalKey> key) {
    if (key) keys.push_back(std::move(*key));
  };
  while (at < pending_.size()) {
    const char c = pending_[at];
    if (c != kEsc) {
      add(PlainByte(c));
      ++at;
      continue;
    }
    const std::size_t left = pending_.size() - at;
    if (left == 1) {
      if (!final) break;
      add(Named("Esc"));
      ++at;
      continue;
    }
    const char next = pending_[at + 1];
    if (next == 'O') {
      // SS3: the cursor keys in application mode, F1..F4, the keypad's Enter.
      if (left == 2) {
        if (!final) break;
        add(Named("Esc"));
        ++at;
        continue;
      }
      const char letter = pending_[at + 2];
      if (letter == 'M') {
        add(Named("Enter"));
      } else if (std::optional<std::string_view> name = LetterKey(letter)) {
        add(Named(*name));
      }
      at += 3;
      continue;
    }
    if (next == '[') {
      // CSI: parameters (digits and ';'), then one final byte. The Linux console's F1..F5 are
      // ESC [ [ A..E.
      std::size_t end = at + 2;
      if (end < pending_.size() && pending_[end] == '[') {
        if (end + 1 >= pending_.size()) {
          if (!final) break;
          add(Named("Esc"));
          ++at;
          continue;
        }
        const char letter = pending_[end + 1];
        if (letter >= 'A' && letter <= 'E') {
          std::string name = "F1";
          name[1] = static_cast<char>('1' + (letter - 'A'));
          add(Named(name));
        }
        at = end + 2;
        continue;
      }
      int parameters[2] = {0, 0};
      int count = 0;
      while (end < pending_.size() && ((pending_[end] >= '0' && pending_[end] <= '9') || pending_[end] == ';')) {
        if (pending_[end] == ';') {
          if (count < 2) ++count;  // a third parameter and later ones are not read
        } else if (count < 2 && parameters[count] < 1000) {
          parameters[count] = parameters[count] * 10 + (pending_[end] - '0');
        }
        ++end;
      }
      if (end >= pending_.size()) {
        if (!final) break;
        add(Named("Esc"));
        ++at;
        continue;
      }
      const char last = pending_[end];
      const Modifier modifier = ModifierOf(parameters[1]);
      if (last == '~') {
        if (std::optional<std::string_view> name = TildeKey(parameters[0])) add(Named(*name, modifier));
      } else if (std::optional<std::string_view> name = LetterKey(last)) {
        add(Named(*name, modifier));
      }
      at = end + 1;  // an unknown sequence is dropped whole
      continue;
    }
    if (next == kEsc) {
      add(Named("Esc"));
      ++at;
      continue;
    }
    // Esc and a character: Alt held with it (the terminal's meta key).
    if (std::optional<std::string> combined = CombinedCharacterKey(next, Modifier::Alt)) {
      keys.push_back({NameOfKey(*combined).value_or(std::string("Alt+") + next), *combined});
      at += 2;
      continue;
    }
    add(Named("Esc"));
    ++at;
  }
  pending_.erase(0, at);
  return keys;
}

}  // namespace korvane::hosts::terminal
