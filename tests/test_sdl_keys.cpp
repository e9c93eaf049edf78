// The window's key events through the shared key table: plain keys, the keypad, and every
// modifier combination the PC gives its own code, none of which is a command.
#include <gtest/gtest.h>

#include "game/commands.h"
#include "hosts/sdl/sdl_keys.h"
#include "input/keys.h"

namespace korvane::hosts::sdl {

using namespace input;  // the keys, bindings and queue of input/
namespace {

using Keys = std::vector<std::string>;

TEST(SdlKeysTest, KeyPressesGiveTheTableStrings) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {SDLK_LEFT, KMOD_NONE, kKeyLeft},
      {SDLK_DOWN, KMOD_NONE, kKeyDown},
      {SDLK_F1, KMOD_NONE, kKeyF1},
      {SDLK_F12, KMOD_NONE, ExtendedKey(134)},
      {SDLK_ESCAPE, KMOD_NONE, kKeyEscape},
      {SDLK_KP_ENTER, KMOD_NONE, kKeyEnter},
      {SDLK_KP_4, KMOD_NONE, kKeyLeft},
      {SDLK_KP_4, KMOD_NUM, std::nullopt},  // a digit: text
      {SDLK_LEFT, KMOD_LSHIFT, kKeyLeft},
      {SDLK_h, KMOD_NONE, std::nullopt},  // text
      {SDLK_h, KMOD_LCTRL, std::nullopt},
      {SDLK_h, KMOD_RALT, std::nullopt},  // AltGr types text
      {SDLK_LEFT, KMOD_LCTRL, ExtendedKey(115)},
      {SDLK_RIGHT, KMOD_RCTRL, ExtendedKey(116)},
      {SDLK_UP, KMOD_LCTRL, ExtendedKey(141)},
      {SDLK_DOWN, KMOD_LCTRL, ExtendedKey(145)},
      {SDLK_LEFT, KMOD_LALT, ExtendedKey(155)},
      {SDLK_RIGHT, KMOD_LALT, ExtendedKey(157)},
      {SDLK_UP, KMOD_LALT, ExtendedKey(152)},
      {SDLK_DOWN, KMOD_LALT, ExtendedKey(160)},
      {SDLK_h, KMOD_LALT, ExtendedKey(35)},
      {SDLK_s, KMOD_LALT, ExtendedKey(31)},
      {SDLK_l, KMOD_LALT, ExtendedKey(38)},
      {SDLK_s, KMOD_LALT | KMOD_LSHIFT, ExtendedKey(31)},
      {SDLK_F1, KMOD_LSHIFT, ExtendedKey(84)},
      {SDLK_F2, KMOD_LCTRL, ExtendedKey(95)},
      {SDLK_F1, KMOD_LALT, ExtendedKey(104)},
      {SDLK_KP_6, KMOD_LCTRL, ExtendedKey(116)},
      // Ctrl+[ is code 27 on the PC: Escape.
      {SDLK_LEFTBRACKET, KMOD_LCTRL, kKeyEscape},
      {SDLK_LEFTBRACKET, KMOD_RCTRL, kKeyEscape},
      {SDLK_RIGHTBRACKET, KMOD_LCTRL, std::nullopt},
      // With NumLock on, Shift makes the keypad the cursor block; with it off, digits (text).
      {SDLK_KP_2, KMOD_NUM | KMOD_LSHIFT, kKeyDown},
      {SDLK_KP_4, KMOD_NUM | KMOD_RSHIFT, kKeyLeft},
      {SDLK_KP_9, KMOD_NUM | KMOD_LSHIFT, ExtendedKey(73)},
      {SDLK_KP_4, KMOD_LSHIFT, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFromKeyDown(c.sym, c.mod), c.key) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    const bool shiftedKeypad = (c.mod & KMOD_SHIFT) != 0 && c.sym >= SDLK_KP_DIVIDE && c.sym <= SDLK_KP_PERIOD;
    if (c.key && c.mod != KMOD_NONE && c.mod != KMOD_LSHIFT && c.key != kKeyEscape && !shiftedKeypad) {
      EXPECT_EQ(game::CommandForKey(*c.key), std::nullopt) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
  }
}

TEST(SdlKeysTest, TheTextThatFollowsAnAltLetterIsDropped) {
  SdlKeyTranslator keys;
  EXPECT_EQ(keys.KeyDown(SDLK_h, KMOD_LALT), ExtendedKey(35));
  EXPECT_EQ(keys.Text("h"), Keys{});  // the same key's text: not a refill
  EXPECT_EQ(keys.KeyDown(SDLK_h, KMOD_NONE), std::nullopt);
  EXPECT_EQ(keys.Text("h"), Keys{"h"});  // typed plainly it is text
  // A combination whose text never comes does not eat the next key's.
  EXPECT_EQ(keys.KeyDown(SDLK_s, KMOD_LALT), ExtendedKey(31));
  EXPECT_EQ(keys.KeyDown(SDLK_s, KMOD_NONE), std::nullopt);
  EXPECT_EQ(keys.Text("s"), Keys{"s"});
  // Ctrl+Left gives no text of its own: nothing is dropped after it.
  EXPECT_EQ(keys.KeyDown(SDLK_LEFT, KMOD_LCTRL), ExtendedKey(115));
  EXPECT_EQ(keys.Text("x"), Keys{"x"});
}

// The keypad is a key of its own for the bindings; left unbound it types what it always did,
// its digit with NumLock on and the cursor block with it off, once.
TEST(SdlKeysTest, KeypadKeysAreTheirOwnKeysForTheBindings) {
  SdlKeyTranslator keys;
  EXPECT_EQ(keys.PhysicalDown(SDLK_KP_4, KMOD_NUM), (PhysicalKey{"KP4", "4"}));
  EXPECT_EQ(keys.Text("4"), Keys{});  // its text was the key already given
  EXPECT_EQ(keys.PhysicalDown(SDLK_KP_4, KMOD_NONE), (PhysicalKey{"KP4", kKeyLeft}));
  EXPECT_EQ(keys.PhysicalDown(SDLK_KP_PLUS, KMOD_NONE), (PhysicalKey{"KP+", "+"}));
  EXPECT_EQ(keys.PhysicalDown(SDLK_KP_ENTER, KMOD_NONE), (PhysicalKey{"KPEnter", kKeyEnter}));
  EXPECT_EQ(keys.Text("x"), Keys{"x"});
  EXPECT_EQ(keys.KeyDown(SDLK_KP_4, KMOD_NUM), std::nullopt);  // unbound: its digit comes as text
  EXPECT_EQ(keys.Text("4"), Keys{"4"});
  EXPECT_EQ(keys.KeyDown(SDLK_KP_4, KMOD_NONE), kKeyLeft);
  EXPECT_EQ(keys.KeyDown(SDLK_KP_6, KMOD_LCTRL), ExtendedKey(116));  // Ctrl+Right, as before
  // Shift turns the keypad around, as on the PC. With NumLock off, Shift+keypad 4 is the digit
  // 4, given at the key press since SDL sends no text for it; with NumLock on, Shift+keypad 2
  // is Down.
  EXPECT_EQ(keys.KeyDown(SDLK_KP_4, KMOD_LSHIFT), "4");
  EXPECT_EQ(keys.Text("x"), Keys{"x"});
  EXPECT_EQ(keys.KeyDown(SDLK_KP_PERIOD, KMOD_RSHIFT), ".");
  EXPECT_EQ(keys.KeyDown(SDLK_KP_2, KMOD_NUM | KMOD_LSHIFT), kKeyDown);
  EXPECT_EQ(keys.KeyDown(SDLK_KP_PLUS, KMOD_LSHIFT), std::nullopt);  // not a digit key: its text comes
  EXPECT_EQ(keys.Text("+"), Keys{"+"});
}

// Right Alt as X reports it on two layouts: Alt_R on the US one (the key's own character
// as text), AltGr on the German one (another character, or none SDL can give in ASCII).
TEST(SdlKeysTest, RightAltIsAltUnlessTheLayoutTypesCharactersWithIt) {
  SdlKeyTranslator us;
  EXPECT_EQ(us.KeyDown(SDLK_RALT, KMOD_RALT), std::nullopt);
  EXPECT_EQ(us.KeyDown(SDLK_s, KMOD_RALT), std::nullopt);  // waits for its text
  EXPECT_EQ(us.Text("s"), Keys{ExtendedKey(31)});          // Alt+s: not a save
  EXPECT_EQ(us.KeyDown(SDLK_l, KMOD_RALT | KMOD_LSHIFT), std::nullopt);
  EXPECT_EQ(us.Text("L"), Keys{ExtendedKey(38)});  // Alt+l: not a load
  EXPECT_EQ(us.KeyDown(SDLK_LEFT, KMOD_RALT), ExtendedKey(155));
  EXPECT_EQ(us.KeyDown(SDLK_DOWN, KMOD_RALT), ExtendedKey(160));
  EXPECT_EQ(us.KeyDown(SDLK_1, KMOD_RALT), std::nullopt);
  EXPECT_EQ(us.Text("1"), Keys{ExtendedKey(120)});
  EXPECT_EQ(us.KeyDown(SDLK_LEFTBRACKET, KMOD_RALT), std::nullopt);
  EXPECT_EQ(us.Text("["), Keys{"["});  // no Alt code of its own: the character, as with left Alt
  // A right Alt key whose text never comes gives nothing, and takes nothing from the next key.
  EXPECT_EQ(us.KeyDown(SDLK_h, KMOD_RALT), std::nullopt);
  EXPECT_EQ(us.KeyDown(SDLK_h, KMOD_NONE), std::nullopt);
  EXPECT_EQ(us.Text("h"), Keys{"h"});
  EXPECT_EQ(us.RightAltKey(), RightAlt::Alt);
  for (const std::string& key : {ExtendedKey(31), ExtendedKey(38), ExtendedKey(155), ExtendedKey(160)}) {
    EXPECT_EQ(game::CommandForKey(key), std::nullopt);
  }

  SdlKeyTranslator german;
  EXPECT_EQ(german.KeyDown(SDLK_q, KMOD_RALT), std::nullopt);
  EXPECT_EQ(german.Text("@"), Keys{"@"});  // AltGr+q types "@"
  EXPECT_EQ(german.RightAltKey(), RightAlt::AltGr);
  EXPECT_EQ(german.KeyDown(SDLK_s, KMOD_RALT), std::nullopt);
  EXPECT_EQ(german.Text("\xC5\xBF"), Keys{});                     // a character outside ASCII: no key
  EXPECT_EQ(german.KeyDown(SDLK_LEFT, KMOD_RALT), kKeyLeft);      // AltGr is no Alt: the plain key
  EXPECT_EQ(german.KeyDown(SDLK_h, KMOD_LALT), ExtendedKey(35));  // the left Alt is still Alt
}

TEST(SdlKeysTest, KeysGoThroughTheBindings) {
  Bindings bindings = Bindings::Defaults();
  bindings.keys[*CommandByName("left")] = {"a"};
  bindings.keys[*CommandByName("down")] = {"KP2", "Down"};
  bindings.keys[*CommandByName("refill")] = {"#"};
  SdlKeyTranslator keys;
  keys.SetBindings(bindings);
  EXPECT_EQ(keys.KeyDown(SDLK_a, KMOD_NONE), std::nullopt);
  EXPECT_EQ(keys.Text("a"), Keys{kKeyLeft});
  EXPECT_EQ(keys.KeyDown(SDLK_LEFT, KMOD_NONE), kKeyEnter);  // free now: ends the title only
  EXPECT_EQ(keys.KeyDown(SDLK_KP_2, KMOD_NUM), kKeyDown);
  EXPECT_EQ(keys.Text("2"), Keys{});
  EXPECT_EQ(keys.Text("h#b"), (Keys{kKeyEnter, "h", "b"}));  // h is free, # refills
  EXPECT_EQ(keys.KeyDown(SDLK_ESCAPE, KMOD_NONE), kKeyEscape);
}

}  // namespace
}  // namespace korvane::hosts::sdl
