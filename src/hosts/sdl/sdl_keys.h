// SDL key events to the game's key strings, at the edge: the game never sees an SDL type.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/bindings.h"

namespace korvane::platform {

// A key press that is not text: Escape, Enter, Backspace, Tab, the cursor block (and the
// keypad's with NumLock off), F1..F12, and every combination with Shift, Ctrl or Alt that the
// PC gives its own code (Alt+h, Ctrl+Left, Alt+Up, Shift+F1, ...). Printable keys give nothing
// here: they arrive as text input, so a key is never delivered twice.
std::optional<std::string> KeyFromKeyDown(SDL_Keycode sym, Uint16 mod);

// Typed text: each printable ASCII character is one key; other characters give nothing.
std::string KeysFromText(const char* utf8);

// One key the player pressed: its name as bindings hold it ("a", "Left", "KP4") and the key
// string it types when nothing binds it.
struct PhysicalKey {
  std::string name;
  std::string key;
  bool operator==(const PhysicalKey&) const = default;
};

// Key presses and typed text together, through the player's bindings. SDL follows an
// Alt+letter press, and a keypad key that types a character, with the character as text; that
// text belongs to the key already given, so it is dropped.
class SdlKeyTranslator {
 public:
  void SetBindings(const Bindings& bindings) { bindings_ = bindings; }
  // The keys pressed, before the bindings: what the setup screen captures.
  std::optional<PhysicalKey> PhysicalDown(SDL_Keycode sym, Uint16 mod);
  std::vector<PhysicalKey> PhysicalText(const char* utf8);
  // The key strings the game takes for them.
  std::optional<std::string> KeyDown(SDL_Keycode sym, Uint16 mod);
  std::vector<std::string> Text(const char* utf8);

 private:
  Bindings bindings_ = Bindings::Defaults();
  bool dropNextText_ = false;
};

}  // namespace korvane::platform
