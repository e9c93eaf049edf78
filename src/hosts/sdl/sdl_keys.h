// SDL key events to the game's key strings, at the edge: the game never sees an SDL type.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "input/bindings.h"

namespace korvane::hosts::sdl {

// What the right Alt key is on the player's layout: Alt, as on the US layout, or AltGr, which
// types characters ("@", "{") that must stay text. SDL reports both as KMOD_RALT.
enum class RightAlt { Alt, AltGr };

// A key press that is not text: Escape, Enter, Backspace, Tab, the cursor block (and the
// keypad's with NumLock off, or with Shift while NumLock is on, as on the PC), F1..F12, every
// combination with Shift, Ctrl or Alt that the PC gives its own code (Alt+h, Ctrl+Left,
// Alt+Up, Shift+F1, ...) and Ctrl+[, which is Escape on the PC. Printable keys give nothing
// here: they arrive as text input, so a key is never delivered twice.
std::optional<std::string> KeyFromKeyDown(SDL_Keycode sym, Uint16 mod, RightAlt rightAlt = RightAlt::AltGr);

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
  void SetBindings(const input::Bindings& bindings) { bindings_ = bindings; }
  // The keys pressed, before the bindings: what the setup screen captures.
  std::optional<PhysicalKey> PhysicalDown(SDL_Keycode sym, Uint16 mod);
  std::vector<PhysicalKey> PhysicalText(const char* utf8);
  // A key press as the game's input edge takes it: as PhysicalDown, except that an unbound
  // keypad key typing a character gives nothing here, its text coming next.
  std::optional<PhysicalKey> PressedKey(SDL_Keycode sym, Uint16 mod, const input::Bindings& bindings);
  // The key strings the game takes for them.
  std::optional<std::string> KeyDown(SDL_Keycode sym, Uint16 mod);
  std::vector<std::string> Text(const char* utf8);
  RightAlt RightAltKey() const { return rightAlt_; }

 private:
  input::Bindings bindings_ = input::Bindings::Defaults();
  bool dropNextText_ = false;
  // The right Alt key is taken for Alt until the layout shows it is AltGr: a character key
  // typed with it gives a character other than its own. So such a key waits for its text.
  char rightAltLetter_ = 0;
  RightAlt rightAlt_ = RightAlt::Alt;
};

}  // namespace korvane::hosts::sdl
