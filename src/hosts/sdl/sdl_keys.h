// SDL key events to the game's key strings, at the edge: the game never sees an SDL type.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace korvane::platform {

// A key press that is not text: Escape, Enter, Backspace, Tab, the cursor block (and the
// keypad's with NumLock off), F1..F12, and every combination with Shift, Ctrl or Alt that the
// PC gives its own code (Alt+h, Ctrl+Left, Alt+Up, Shift+F1, ...). Printable keys give nothing
// here: they arrive as text input, so a key is never delivered twice.
std::optional<std::string> KeyFromKeyDown(SDL_Keycode sym, Uint16 mod);

// Typed text: each printable ASCII character is one key; other characters give nothing.
std::string KeysFromText(const char* utf8);

// Key presses and typed text together. SDL follows an Alt+letter press with the letter as
// text; that text belongs to the combination already given, so it is dropped.
class SdlKeyTranslator {
 public:
  std::optional<std::string> KeyDown(SDL_Keycode sym, Uint16 mod);
  std::string Text(const char* utf8);

 private:
  bool dropNextText_ = false;
};

}  // namespace korvane::platform
