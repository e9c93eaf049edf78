// The window's key events through the shared key table: plain keys, the keypad, and every
// modifier combination the PC gives its own code, none of which is a command.
#include <gtest/gtest.h>

#include "game/commands.h"
#include "hosts/sdl/sdl_keys.h"
#include "platform/keys.h"

namespace korvane::platform {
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFromKeyDown(c.sym, c.mod), c.key) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    if (c.key && c.mod != KMOD_NONE && c.mod != KMOD_LSHIFT) {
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
}  // namespace korvane::platform
