// Key events to key strings, through the shared table of named keys.
#include "hosts/sdl/sdl_keys.h"

#include <cctype>
#include <string_view>

#include "input/keys.h"

namespace korvane::hosts::sdl {

using namespace input;  // the keys, bindings and queue of input/

namespace {

// The left Alt key always makes a combination; the right one only where it is Alt, not AltGr.
Modifier ModifierOf(Uint16 mod, RightAlt rightAlt) {
  if ((mod & KMOD_LALT) != 0) return Modifier::Alt;
  if ((mod & KMOD_RALT) != 0 && rightAlt == RightAlt::Alt) return Modifier::Alt;
  if ((mod & KMOD_CTRL) != 0) return Modifier::Ctrl;
  if ((mod & KMOD_SHIFT) != 0) return Modifier::Shift;
  return Modifier::None;
}

// Whether the keypad's digit keys type digits: NumLock on, or Shift held with it off; Shift
// with NumLock on gives the cursor block, as on the PC.
bool KeypadTypesDigits(Uint16 mod) { return ((mod & KMOD_NUM) != 0) != ((mod & KMOD_SHIFT) != 0); }

bool KeypadDigitKey(SDL_Keycode sym) { return (sym >= SDLK_KP_1 && sym <= SDLK_KP_0) || sym == SDLK_KP_PERIOD; }

// The table name of a key that is not text, or nothing.
const char* NameOf(SDL_Keycode sym, bool numLock) {
  switch (sym) {
    case SDLK_ESCAPE:
      return "Esc";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "Enter";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_TAB:
      return "Tab";
    case SDLK_UP:
      return "Up";
    case SDLK_DOWN:
      return "Down";
    case SDLK_LEFT:
      return "Left";
    case SDLK_RIGHT:
      return "Right";
    case SDLK_HOME:
      return "Home";
    case SDLK_END:
      return "End";
    case SDLK_PAGEUP:
      return "PgUp";
    case SDLK_PAGEDOWN:
      return "PgDn";
    case SDLK_INSERT:
      return "Ins";
    case SDLK_DELETE:
      return "Del";
    case SDLK_F1:
      return "F1";
    case SDLK_F2:
      return "F2";
    case SDLK_F3:
      return "F3";
    case SDLK_F4:
      return "F4";
    case SDLK_F5:
      return "F5";
    case SDLK_F6:
      return "F6";
    case SDLK_F7:
      return "F7";
    case SDLK_F8:
      return "F8";
    case SDLK_F9:
      return "F9";
    case SDLK_F10:
      return "F10";
    case SDLK_F11:
      return "F11";
    case SDLK_F12:
      return "F12";
    default:
      break;
  }
  if (numLock) return nullptr;
  // With NumLock off the keypad is the cursor block, as on the PC.
  switch (sym) {
    case SDLK_KP_8:
      return "Up";
    case SDLK_KP_2:
      return "Down";
    case SDLK_KP_4:
      return "Left";
    case SDLK_KP_6:
      return "Right";
    case SDLK_KP_7:
      return "Home";
    case SDLK_KP_1:
      return "End";
    case SDLK_KP_9:
      return "PgUp";
    case SDLK_KP_3:
      return "PgDn";
    case SDLK_KP_0:
      return "Ins";
    case SDLK_KP_PERIOD:
      return "Del";
    default:
      return nullptr;
  }
}

// A keypad key's name and the character it types with NumLock on; nothing for other keys.
std::optional<std::pair<const char*, char>> Keypad(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_0:
      return std::pair{"KP0", '0'};
    case SDLK_KP_1:
      return std::pair{"KP1", '1'};
    case SDLK_KP_2:
      return std::pair{"KP2", '2'};
    case SDLK_KP_3:
      return std::pair{"KP3", '3'};
    case SDLK_KP_4:
      return std::pair{"KP4", '4'};
    case SDLK_KP_5:
      return std::pair{"KP5", '5'};
    case SDLK_KP_6:
      return std::pair{"KP6", '6'};
    case SDLK_KP_7:
      return std::pair{"KP7", '7'};
    case SDLK_KP_8:
      return std::pair{"KP8", '8'};
    case SDLK_KP_9:
      return std::pair{"KP9", '9'};
    case SDLK_KP_PERIOD:
      return std::pair{"KP.", '.'};
    case SDLK_KP_DIVIDE:
      return std::pair{"KP/", '/'};
    case SDLK_KP_MULTIPLY:
      return std::pair{"KP*", '*'};
    case SDLK_KP_MINUS:
      return std::pair{"KP-", '-'};
    case SDLK_KP_PLUS:
      return std::pair{"KP+", '+'};
    case SDLK_KP_ENTER:
      return std::pair{"KPEnter", '\r'};
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> KeyFromKeyDown(SDL_Keycode sym, Uint16 mod, RightAlt rightAlt) {
  Modifier modifier = ModifierOf(mod, rightAlt);
  if (const char* name = NameOf(sym, KeypadTypesDigits(mod))) {
    // Shift is what made a keypad key the cursor block here, not part of the key.
    if (modifier == Modifier::Shift && KeypadDigitKey(sym)) modifier = Modifier::None;
    return CombinedNamedKey(name, modifier);
  }
  // Letters and digits with Alt held, and Ctrl+[, have codes of their own; typed plainly they are text.
  if ((modifier == Modifier::Alt || modifier == Modifier::Ctrl) && sym >= 0 && sym < 0x80)
    return CombinedCharacterKey(static_cast<char>(sym), modifier);
  return std::nullopt;
}

std::string KeysFromText(const char* utf8) {
  std::string keys;
  for (const char* p = utf8; *p != '\0'; ++p) {
    auto ch = static_cast<unsigned char>(*p);
    if (ch >= 0x20 && ch < 0x7F) keys += static_cast<char>(ch);
  }
  return keys;
}

std::optional<PhysicalKey> SdlKeyTranslator::PhysicalDown(SDL_Keycode sym, Uint16 mod) {
  dropNextText_ = false;
  rightAltLetter_ = 0;  // a right Alt key whose text never came gives nothing
  const Modifier modifier = ModifierOf(mod, rightAlt_);
  const bool digits = KeypadTypesDigits(mod);
  // A keypad key on its own is a key of its own name, whatever it types.
  if (auto keypad = Keypad(sym); keypad && (modifier == Modifier::None || modifier == Modifier::Shift)) {
    if (const char* cursor = NameOf(sym, digits); cursor != nullptr && sym != SDLK_KP_ENTER) {
      return PhysicalKey{keypad->first, *KeyFromName(cursor)};
    }
    // SDL sends the character as text, except for a digit that Shift made one with NumLock off.
    dropNextText_ = keypad->second != '\r' && (!KeypadDigitKey(sym) || (mod & KMOD_NUM) != 0);
    return PhysicalKey{keypad->first, std::string(1, keypad->second)};
  }
  // Right Alt alone with a character key: its text tells Alt from AltGr.
  if (rightAlt_ == RightAlt::Alt && (mod & KMOD_RALT) != 0 && (mod & KMOD_LALT) == 0 && sym > ' ' && sym < 0x7F) {
    rightAltLetter_ = static_cast<char>(sym);
    return std::nullopt;
  }
  std::optional<std::string> key = KeyFromKeyDown(sym, mod, rightAlt_);
  if (!key) return std::nullopt;
  // A combination of Alt with a character key: its text, if SDL sends any, is the character.
  if (modifier == Modifier::Alt && NameOf(sym, digits) == nullptr) dropNextText_ = true;
  return PhysicalKey{NameOfKey(*key).value_or(*key), *key};
}

std::vector<PhysicalKey> SdlKeyTranslator::PhysicalText(const char* utf8) {
  if (rightAltLetter_ != 0) {
    const char letter = rightAltLetter_;
    rightAltLetter_ = 0;
    const std::string_view text(utf8);
    if (text.size() == 1 &&
        std::tolower(static_cast<unsigned char>(text[0])) == std::tolower(static_cast<unsigned char>(letter))) {
      // The key's own character: right Alt is Alt here, and the key is the Alt combination.
      if (std::optional<std::string> combined = CombinedCharacterKey(letter, Modifier::Alt)) {
        return {PhysicalKey{NameOfKey(*combined).value_or(*combined), *combined}};
      }
    } else {
      rightAlt_ = RightAlt::AltGr;  // it typed another character: from now on it is AltGr
    }
  } else if (dropNextText_) {
    dropNextText_ = false;
    return {};
  }
  std::vector<PhysicalKey> keys;
  for (char ch : KeysFromText(utf8)) keys.push_back({std::string(1, ch), std::string(1, ch)});
  return keys;
}

std::optional<PhysicalKey> SdlKeyTranslator::PressedKey(SDL_Keycode sym, Uint16 mod, const Bindings& bindings) {
  std::optional<PhysicalKey> key = PhysicalDown(sym, mod);
  if (!key) return std::nullopt;
  if (dropNextText_ && KeypadKey(key->name) && !bindings.CommandOfKey(key->name)) {
    // Unbound, a keypad key is the character it types, which comes as text.
    dropNextText_ = false;
    return std::nullopt;
  }
  return key;
}

std::optional<std::string> SdlKeyTranslator::KeyDown(SDL_Keycode sym, Uint16 mod) {
  std::optional<PhysicalKey> key = PressedKey(sym, mod, bindings_);
  if (!key) return std::nullopt;
  return bindings_.TranslateKey(key->name, key->key);
}

std::vector<std::string> SdlKeyTranslator::Text(const char* utf8) {
  std::vector<std::string> keys;
  for (const PhysicalKey& key : PhysicalText(utf8)) keys.push_back(bindings_.TranslateKey(key.name, key.key));
  return keys;
}

}  // namespace korvane::hosts::sdl
