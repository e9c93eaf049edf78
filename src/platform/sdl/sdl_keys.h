// SDL key events to the game's key strings, at the edge: the game never sees an SDL type.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace korvane::platform {

// A key press that is not text: Escape, Enter, Backspace, Tab, the arrows (and the keypad's
// with NumLock off), F1..F12, Home, End, PgUp, PgDn, Ins, Del. Printable keys give nothing
// here: they arrive as text input, so a key is never delivered twice.
std::optional<std::string> KeyFromKeyDown(SDL_Keycode sym, Uint16 mod);

// Typed text: each printable ASCII character is one key; other characters give nothing.
std::string KeysFromText(const char* utf8);

}  // namespace korvane::platform
