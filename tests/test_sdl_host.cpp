// The window host's keyboard, driven through SDL events on the dummy video driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/keys.h"
#include "platform/sdl/sdl_host.h"

namespace korvane::platform {
namespace {

struct SdlHostTest : ::testing::Test {
  void SetUp() override {
    std::string error;
    host = SdlHost::Open(screen, WindowOptions{1, WindowStart::Windowed}, error);
    ASSERT_NE(host, nullptr) << error;
    host->FlushKeys();
  }
  static SDL_Event KeyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    event.key.keysym.mod = mod;
    return event;
  }
  static SDL_Event Text(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    return event;
  }
  // Pushes the events into SDL's queue and reads back every key the host then delivers.
  std::vector<std::string> Deliver(std::initializer_list<SDL_Event> events) {
    for (SDL_Event event : events) SDL_PushEvent(&event);
    std::vector<std::string> keys;
    for (std::string key = host->PollKey(); !key.empty(); key = host->PollKey()) keys.push_back(key);
    return keys;
  }
  Screen screen;
  std::unique_ptr<SdlHost> host;
};

TEST_F(SdlHostTest, KeyEventsBecomeKeyStrings) {
  struct Case {
    const char* name;
    SDL_Event event;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"Escape", KeyDown(SDLK_ESCAPE), {"\x1b"}},
      {"Up", KeyDown(SDLK_UP), {kKeyUp}},
      {"Down", KeyDown(SDLK_DOWN), {kKeyDown}},
      {"Left", KeyDown(SDLK_LEFT), {kKeyLeft}},
      {"Right", KeyDown(SDLK_RIGHT), {kKeyRight}},
      {"keypad 8, NumLock off", KeyDown(SDLK_KP_8), {kKeyUp}},
      {"keypad 2, NumLock off", KeyDown(SDLK_KP_2), {kKeyDown}},
      {"keypad 4, NumLock off", KeyDown(SDLK_KP_4), {kKeyLeft}},
      {"keypad 6, NumLock off", KeyDown(SDLK_KP_6), {kKeyRight}},
      {"keypad 8, NumLock on: the digit comes as text", KeyDown(SDLK_KP_8, KMOD_NUM), {}},
      {"F1", KeyDown(SDLK_F1), {ExtendedKey(59)}},
      {"F2", KeyDown(SDLK_F2), {ExtendedKey(60)}},
      {"F10", KeyDown(SDLK_F10), {ExtendedKey(68)}},
      {"F12", KeyDown(SDLK_F12), {ExtendedKey(134)}},
      {"Home", KeyDown(SDLK_HOME), {ExtendedKey(71)}},
      {"End", KeyDown(SDLK_END), {ExtendedKey(79)}},
      {"PgUp", KeyDown(SDLK_PAGEUP), {ExtendedKey(73)}},
      {"PgDn", KeyDown(SDLK_PAGEDOWN), {ExtendedKey(81)}},
      {"Ins", KeyDown(SDLK_INSERT), {ExtendedKey(82)}},
      {"Del", KeyDown(SDLK_DELETE), {ExtendedKey(83)}},
      {"Enter", KeyDown(SDLK_RETURN), {"\r"}},
      {"keypad Enter", KeyDown(SDLK_KP_ENTER), {"\r"}},
      {"Backspace", KeyDown(SDLK_BACKSPACE), {"\b"}},
      {"Tab", KeyDown(SDLK_TAB), {"\t"}},
      {"left Shift alone", KeyDown(SDLK_LSHIFT, KMOD_LSHIFT), {}},
      {"right Ctrl alone", KeyDown(SDLK_RCTRL, KMOD_RCTRL), {}},
      {"Alt alone", KeyDown(SDLK_LALT, KMOD_LALT), {}},
      {"letter key without its text", KeyDown(SDLK_h), {}},
      {"typed text", Text("h"), {"h"}},
      {"two characters of text", Text("sS"), {"s", "S"}},
      {"non-ASCII text is not a key", Text("\xC3\xA1"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Deliver({c.event}), c.keys) << c.name;
}

TEST_F(SdlHostTest, ShiftHIsOneCapitalHNeverDoubled) {
  EXPECT_EQ(Deliver({KeyDown(SDLK_LSHIFT, KMOD_LSHIFT), KeyDown(SDLK_h, KMOD_LSHIFT), Text("H")}),
            std::vector<std::string>{"H"});
  EXPECT_EQ(Deliver({KeyDown(SDLK_SPACE), Text(" ")}), std::vector<std::string>{" "});
}

TEST_F(SdlHostTest, RepeatsAreKeysAndTheQueueHoldsFifteen) {
  EXPECT_EQ(Deliver({KeyDown(SDLK_DOWN), KeyDown(SDLK_DOWN, KMOD_NONE, 1)}), (std::vector<std::string>{kKeyDown, kKeyDown}));
  std::vector<SDL_Event> sixteen;
  for (int i = 0; i < 16; ++i) {
    SDL_Event event = Text(i < 15 ? "a" : "z");
    SDL_PushEvent(&event);
  }
  std::vector<std::string> keys = Deliver({});
  EXPECT_EQ(keys.size(), 15u);
  EXPECT_EQ(keys.back(), "a");  // the sixteenth was dropped
}

TEST_F(SdlHostTest, FullscreenKeysToggleWithoutAKey) {
  EXPECT_FALSE(host->Fullscreen());
  EXPECT_TRUE(Deliver({KeyDown(SDLK_RETURN, KMOD_LALT)}).empty());
  EXPECT_TRUE(host->Fullscreen());
  EXPECT_TRUE(Deliver({KeyDown(SDLK_F11)}).empty());
  EXPECT_FALSE(host->Fullscreen());
}

TEST_F(SdlHostTest, FlushThrowsAwayTypedKeys) {
  SDL_Event event = Text("x");
  SDL_PushEvent(&event);
  host->FlushKeys();
  EXPECT_EQ(host->PollKey(), "");
}

TEST_F(SdlHostTest, QuitEndsEveryWait) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_THROW(host->WaitForKey(), QuitRequested);
  EXPECT_THROW(host->Sleep(0.3), QuitRequested);
  EXPECT_THROW(host->WaitRetrace(), QuitRequested);
  EXPECT_THROW(host->PollKey(), QuitRequested);
}

TEST_F(SdlHostTest, RetracesKeepSixtyHertz) {
  // Benchmarks measure speed; this only checks the clock is not tied to anything faster.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 12; ++i) host->WaitRetrace();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 11.0 / 60.0);
}

}  // namespace
}  // namespace korvane::platform
