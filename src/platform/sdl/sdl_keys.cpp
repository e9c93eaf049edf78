// Key events to key strings.
#include "platform/sdl/sdl_keys.h"

#include "platform/keys.h"

namespace korvane::platform {

// Splits keyboard input into key strings along two paths that do not overlap. KeyFromKeyDown looks
// the key code up in stages: keys with one fixed meaning, then F1 to F10 by arithmetic (F1 gives
// 59, F10 gives 68), then the keypad, and only while NumLock is off. What is left yields nullopt,
// which leaves printable keys to KeysFromText. That function keeps bytes 0x20 to 0x7E, so the
// Enter, Tab and Backspace characters are dropped there. Neither function keeps state.
std::optional<std::string> KeyFromKeyDown(SDL_Keycode sym, Uint16 mod) {
  const bool numLock = (mod & KMOD_NUM) != 0;
  switch (sym) {
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return std::string("\r");
    case SDLK_BACKSPACE: return std::string("\b");
    case SDLK_TAB: return std::string("\t");
    case SDLK_UP: return kKeyUp;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_HOME: return ExtendedKey(71);
    case SDLK_END: return ExtendedKey(79);
    case SDLK_PAGEUP: return ExtendedKey(73);
    case SDLK_PAGEDOWN: return ExtendedKey(81);
    case SDLK_INSERT: return ExtendedKey(82);
    case SDLK_DELETE: return ExtendedKey(83);
    case SDLK_F11: return ExtendedKey(133);
    case SDLK_F12: return ExtendedKey(134);
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return ExtendedKey(59 + static_cast<int>(sym - SDLK_F1));
  if (!numLock) {
    // With NumLock off the keypad is the cursor block, as on the PC.
    switch (sym) {
      case SDLK_KP_8: return kKeyUp;
      case SDLK_KP_2: return kKeyDown;
      case SDLK_KP_4: return kKeyLeft;
      case SDLK_KP_6: return kKeyRight;
      case SDLK_KP_7: return ExtendedKey(71);
      case SDLK_KP_1: return ExtendedKey(79);
      case SDLK_KP_9: return ExtendedKey(73);
      case SDLK_KP_3: return ExtendedKey(81);
      case SDLK_KP_0: return ExtendedKey(82);
      case SDLK_KP_PERIOD: return ExtendedKey(83);
      default: break;
    }
  }
  return std::nullopt;
}

std::string KeysFromText(const char* utf8) {
  std::string keys;
  for (const char* p = utf8; *p != '\0'; ++p) {
    // Plain char may be signed; as unsigned, the bytes of a multi-byte UTF-8 character are 0x80 or
    // more and fail the range test.
    auto ch = static_cast<unsigned char>(*p);
    if (ch >= 0x20 && ch < 0x7F) keys += static_cast<char>(ch);
  }
  return keys;
}

}  // namespace korvane::platform
