// The window host on the dummy video driver: keys and gamepad buttons through SDL events,
// what each present path puts in the window, presenting only what changed, the geometry.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "display/board_draw.h"
#include "display/title.h"
#include "game/game.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "hosts/sdl/sdl_host.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "platform/kit.h"
#include "platform/random.h"
#include "platform/stop_signal.h"
#include "save/file_system.h"
#include "save_helpers.h"

namespace korvane::hosts::sdl {

using namespace platform;  // the screen, the clocks and the host contract of platform/
using namespace input;     // the keys, bindings and queue of input/
namespace {

std::unique_ptr<SdlHost> OpenHost(Screen& screen, PresentPath path = PresentPath::Auto) {
  // Pads report while the window has no keyboard focus, which the dummy driver never gives.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  WindowOptions options;
  options.scale = 1;
  options.renderer = path;
  OpenFailure failure;
  auto host = SdlHost::Open(screen, options, failure);
  EXPECT_NE(host, nullptr) << failure.message;
  return host;
}

struct SdlHostTest : ::testing::Test {
  void SetUp() override {
    host = OpenHost(screen);
    ASSERT_NE(host, nullptr);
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

TEST(SdlHostStopTest, AStopSignalEndsAWaitForAKeyThatHasNoTimeout) {
  // In a process of its own, which keeps the handlers and the stop. The wait has no timeout:
  // only the signal's wake-up can end it, and then the game ends as Escape ends it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallStopSignals();
        Screen screen;
        std::unique_ptr<SdlHost> host = OpenHost(screen);
        if (host == nullptr) std::_Exit(2);
        std::thread signaller([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          ::kill(::getpid(), SIGTERM);
        });
        int code = 1;
        try {
          host->WaitForKey();
        } catch (const QuitRequested&) {
          code = 0;
        }
        signaller.join();
        host.reset();
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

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
  EXPECT_EQ(Deliver({KeyDown(SDLK_DOWN), KeyDown(SDLK_DOWN, KMOD_NONE, 1)}),
            (std::vector<std::string>{kKeyDown, kKeyDown}));
  std::vector<SDL_Event> sixteen;
  for (int i = 0; i < 16; ++i) {
    SDL_Event event = Text(i < 15 ? "a" : "z");
    SDL_PushEvent(&event);
  }
  std::vector<std::string> keys = Deliver({});
  EXPECT_EQ(keys.size(), 15u);
  EXPECT_EQ(keys.back(), "a");  // the sixteenth was dropped
}

TEST_F(SdlHostTest, ASaveShowsInTheTitleUntilTheNextKey) {
  host->GameSaved();
  EXPECT_STREQ(SDL_GetWindowTitle(host->Window()), "Korvane - saved");
  EXPECT_EQ(Deliver({KeyDown(SDLK_LSHIFT, KMOD_LSHIFT)}), std::vector<std::string>{});  // not a key
  EXPECT_STREQ(SDL_GetWindowTitle(host->Window()), "Korvane - saved");
  EXPECT_EQ(Deliver({Text("x")}), std::vector<std::string>{"x"});
  EXPECT_STREQ(SDL_GetWindowTitle(host->Window()), "Korvane");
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
  // Benchmarks measure speed; this only checks the clock is not tied to anything faster. A
  // test that starts late (a busy machine) may find up to kRetraceCatchUpSeconds of retraces
  // already due, caught up at once: a second of them still takes three quarters of one, where
  // a clock twice as fast would take half. Retraces at which nothing is shown pass unseen, so
  // the time is taken as the game would next see it: by reading the keys or the clock.
  constexpr int kRetraces = 60;
  for (const bool drawn : {false, true}) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRetraces; ++i) {
      if (drawn) {  // a frame at every retrace: the text screen's first letter changes
        screen.text[0] = static_cast<std::uint8_t>('A' + i % 2);
        ++screen.revision;
      }
      host->WaitRetrace();
    }
    if (!drawn) host->PollKey();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, kRetraces * kRetracePeriodSeconds - kRetraceCatchUpSeconds - kRetracePeriodSeconds)
        << (drawn ? "a frame at every retrace" : "nothing shown, then the keys read");
  }
}

}  // namespace
}  // namespace korvane::hosts::sdl

namespace korvane::hosts::sdl {

using namespace platform;  // the screen, the clocks and the host contract of platform/
namespace {

TEST(WindowGeometryTest, WholeMultiplesCentredOnBlackBars) {
  struct Case {
    int width, height;
    Rect rect;
    bool covers;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}, true},
      {1280, 960, {0, 0, 1280, 960}, true},
      {1920, 1080, {320, 60, 1280, 960}, false},  // fullscreen on a 1080p display
      {1920, 1440, {0, 0, 1920, 1440}, true},
      {2560, 1440, {320, 0, 1920, 1440}, false},
      {800, 600, {80, 60, 640, 480}, false},
      {1279, 959, {319, 239, 640, 480}, false},
      {3840, 2160, {640, 120, 2560, 1920}, false},
      {320, 240, {0, 0, 320, 240}, true},  // below the minimum size: shrunk, shape kept
      {1000, 300, {300, 0, 400, 300}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaledFrameRect(c.width, c.height), c.rect) << c.width << "x" << c.height;
    EXPECT_EQ(CoversOutput(c.rect, c.width, c.height), c.covers) << c.width << "x" << c.height;
  }
  EXPECT_EQ(WindowScaleFor(1920, 1080), 2);
  EXPECT_EQ(WindowScaleFor(1920, 1050), 2);
  EXPECT_EQ(WindowScaleFor(2560, 1400), 2);
  EXPECT_EQ(WindowScaleFor(3840, 2100), 4);
  EXPECT_EQ(WindowScaleFor(600, 400), 1);
}

TEST(WindowGeometryTest, ScaledWriteRepeatsEachPixelToASquareInsideTheTarget) {
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i * 7 % 251);
  std::uint32_t table[256];
  for (std::uint32_t k = 0; k < 256; ++k) table[k] = 0xFF000000u | k * 0x010203u;
  for (Rect target : {Rect{0, 0, 640, 480}, Rect{5, 3, 1920, 1440}, Rect{1, 2, 320, 240}}) {
    const int width = target.x + target.w + 4, height = target.y + target.h + 2;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xDEADBEEF);
    WriteScaledFrame(indices.data(), table, target, out.data(), width * 4);
    long wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= target.x && y >= target.y && x < target.x + target.w && y < target.y + target.h;
        std::uint32_t want = 0xDEADBEEF;
        if (inside) {
          const int sx = (x - target.x) * kScreenWidth / target.w, sy = (y - target.y) * kScreenHeight / target.h;
          want = table[indices[static_cast<std::size_t>(sy * kScreenWidth + sx)]];
        }
        wrong += out[static_cast<std::size_t>(y * width + x)] != want;
      }
    }
    EXPECT_EQ(wrong, 0) << target.w << "x" << target.h;
  }
}

// A part written alone gives its output pixels the values the whole frame's write gives them,
// and leaves every other pixel as it was, at each whole multiple.
TEST(WindowGeometryTest, APartWrittenAloneIsThatPartOfTheWholeFrame) {
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i * 13 % 253);
  std::uint32_t table[256];
  for (std::uint32_t k = 0; k < 256; ++k) table[k] = 0xFF000000u | k * 0x030201u;
  for (int scale = 1; scale <= 5; ++scale) {
    const Rect target{3, 1, kScreenWidth * scale, kScreenHeight * scale};
    const int width = target.w + 7, height = target.h + 2;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint32_t> whole(size, 0xDEADBEEF);
    WriteScaledFrame(indices.data(), table, target, whole.data(), width * 4);
    for (ScreenRect part : {ScreenRect{0, 0, 16, 16}, ScreenRect{208, 0, 32, 80}, ScreenRect{624, 464, 16, 16},
                            ScreenRect{0, 0, 640, 480}, ScreenRect{17, 5, 1, 3}}) {
      std::vector<std::uint32_t> out(size, 0x12345678);
      WriteScaledPart(indices.data(), table, target, part, out.data(), width * 4);
      const Rect in = ScaledPart(target, part);
      EXPECT_EQ(in, (Rect{target.x + part.x * scale, target.y + part.y * scale, part.w * scale, part.h * scale}));
      long wrong = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const bool inside = x >= in.x && y >= in.y && x < in.x + in.w && y < in.y + in.h;
          const std::size_t at = static_cast<std::size_t>(y * width + x);
          wrong += out[at] != (inside ? whole[at] : 0x12345678u);
        }
      }
      EXPECT_EQ(wrong, 0) << scale << "x, part at " << part.x << "," << part.y;
    }
  }
  // A target that is no whole multiple is always written whole.
  EXPECT_EQ(WholeScale(Rect{0, 0, 320, 240}), 0);
  EXPECT_EQ(ScaledPart(Rect{1, 2, 320, 240}, ScreenRect{0, 0, 16, 16}), (Rect{1, 2, 320, 240}));
}

// A picture with every feature a present must get right: many colours, edges, text.
void DrawTestPicture(Kit& kit) {
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  for (int i = 0; i < 64; ++i) kit.KitDrawCircle(DrawMode::Set, 32 + i * 3, 40 + i * 9, 100 + (i % 7) * 40, 5 + i % 13);
  kit.KitFillBox(DrawMode::Set, 15, 0, 0, 639, 0);
  kit.KitFillBox(DrawMode::Set, 12, 639, 0, 639, 479);
  kit.KitDrawText(DrawMode::Set, 14, 1, "Korvane", 300, 440);
}

// The frame scaled and centred as the window should show it, 0xRRGGBB.
std::vector<std::uint32_t> Expected(const Screen& screen, int width, int height) {
  IndexedFrame frame;
  ComposeFrame(screen, frame);
  const Rect r = ScaledFrameRect(width, height);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      const Rgb& c = frame.colours[frame.indices[static_cast<std::size_t>(
          ((y - r.y) * kScreenHeight / r.h) * kScreenWidth + (x - r.x) * kScreenWidth / r.w)]];
      out[static_cast<std::size_t>(y * width + x)] = std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
    }
  }
  return out;
}

TEST(PresentPathTest, SurfaceAndTextureShowTheSamePixelsAsTheHeadlessFrame) {
  for (PresentPath path : {PresentPath::Surface, PresentPath::Gpu}) {
    Screen screen;
    auto host = OpenHost(screen, path);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Path(), path);
    Kit kit(screen, *host);
    DrawTestPicture(kit);
    for (auto [w, h] : {std::pair{640, 480}, {1400, 1000}}) {
      SDL_SetWindowSize(host->Window(), w, h);
      host->PollKey();  // takes the size change
      host->PresentIfNeeded();
      std::vector<std::uint32_t> shown;
      int width = 0, height = 0;
      ASSERT_TRUE(host->ReadOutput(shown, width, height));
      ASSERT_EQ(width, w);
      ASSERT_EQ(height, h);
      const std::vector<std::uint32_t> want = Expected(screen, w, h);
      long wrong = 0;
      for (std::size_t i = 0; i < want.size(); ++i) wrong += shown[i] != want[i];
      EXPECT_EQ(wrong, 0) << PresentPathName(path) << " at " << w << "x" << h;
    }
  }
}

// After the first frame only what changed is converted and handed to the window: pixels of the
// window surface outside the changed cells, spoilt on purpose, stay spoilt, and the window
// otherwise shows the picture; the texture shows the picture after each partial update.
TEST(PresentPathTest, OnlyTheChangedRectanglesArePresented) {
  for (PresentPath path : {PresentPath::Surface, PresentPath::Gpu}) {
    SCOPED_TRACE(PresentPathName(path));
    Screen screen;
    auto host = OpenHost(screen, path);
    ASSERT_NE(host, nullptr);
    Kit kit(screen, *host);
    DrawTestPicture(kit);
    kit.KitFillBox(DrawMode::Set, 5, 208, 0, 271, 79);
    SDL_SetWindowSize(host->Window(), 1280, 960);
    host->PollKey();
    host->PresentIfNeeded();
    const std::uint64_t first = host->Presents();
    if (path == PresentPath::Surface) {
      SDL_Surface* surface = SDL_GetWindowSurface(host->Window());
      ASSERT_NE(surface, nullptr);
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 1, 2, 3));
    }
    // A piece moved one column: three cells emptied, three drawn.
    kit.KitFillBox(DrawMode::Set, 0, 216, 0, 239, 71);
    kit.KitFillBox(DrawMode::Set, 77, 240, 0, 263, 71);
    host->PresentIfNeeded();
    EXPECT_EQ(host->Presents(), first + 1);
    std::vector<std::uint32_t> shown;
    int width = 0, height = 0;
    ASSERT_TRUE(host->ReadOutput(shown, width, height));
    ASSERT_EQ(width, 1280);
    const std::vector<std::uint32_t> want = Expected(screen, width, height);
    long wrong = 0, spoilt = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * width + x);
        // The cells' tiles at 2x: x 208..271, y 0..79 of the picture.
        const bool changed = x >= 416 && x < 544 && y < 160;
        if (path == PresentPath::Surface && !changed) {
          spoilt += shown[at] != 0x010203u;
        } else {
          wrong += shown[at] != want[at];
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(spoilt, 0);
  }
}

TEST(PresentPathTest, NamesOfTheRendererOption) {
  EXPECT_EQ(PresentPathFromName("auto"), PresentPath::Auto);
  EXPECT_EQ(PresentPathFromName("gpu"), PresentPath::Gpu);
  EXPECT_EQ(PresentPathFromName("surface"), PresentPath::Surface);
  EXPECT_EQ(PresentPathFromName("opengl"), std::nullopt);
  EXPECT_EQ(PresentPathFromName(""), std::nullopt);
}

TEST(ChangeDetectionTest, OnlyAVisibleChangePresents) {
  Screen screen;
  auto host = OpenHost(screen, PresentPath::Surface);
  ASSERT_NE(host, nullptr);
  Kit kit(screen, *host);
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  kit.KitFillBox(DrawMode::Set, 40, 100, 100, 200, 200);
  host->FlushKeys();  // the window's own events (shown, exposed) ask for a present of their own
  host->PresentIfNeeded();
  const std::uint64_t start = host->Presents();

  // An unused key: the game redraws its piece where it is.
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "x", sizeof text.text.text);
  SDL_PushEvent(&text);
  host->FlushKeys();
  kit.KitFillBox(DrawMode::Set, 0, 100, 100, 200, 200);  // a cell repainted: background first
  kit.KitFillBox(DrawMode::Set, 40, 100, 100, 200, 200);
  host->PresentIfNeeded();
  EXPECT_EQ(host->Presents(), start) << "an unused key";

  // A palette load of the entries already there: two retraces, nothing to show.
  Palette palette{};
  kit.KitReadPalette(palette, 0, 255);
  kit.KitWritePalette(palette, 0, 255);
  host->PresentIfNeeded();
  EXPECT_EQ(host->Presents(), start) << "an identical palette load";

  // A change of colour 40, which the box shows: one present, then nothing more.
  palette[3 * 40] = 63;
  kit.KitWritePalette(palette, 0, 255);
  host->PresentIfNeeded();
  host->PresentIfNeeded();
  EXPECT_EQ(host->Presents(), start + 1) << "a visible palette change";
}

// A virtual pad with the standard layout: button i is SDL_GameControllerButton i.
struct VirtualPad {
  VirtualPad() {
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    const std::string mapping = std::string(guid) +
                                ",Korvane test pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
                                "rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,"
                                "dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
    SDL_GameControllerAddMapping(mapping.c_str());
    joystick = SDL_JoystickOpen(index);
  }
  ~VirtualPad() { Unplug(); }
  void Unplug() {
    if (joystick == nullptr) return;
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    joystick = nullptr;
  }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
  }
  void StickX(int value) {
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(value));
  }
  int index = -1;
  SDL_Joystick* joystick = nullptr;
};

struct GamepadTest : ::testing::Test {
  void SetUp() override {
    host = OpenHost(screen);
    ASSERT_NE(host, nullptr);
    host->StartGamepads();
    pad = std::make_unique<VirtualPad>();
    ASSERT_NE(pad->joystick, nullptr) << SDL_GetError();
    Keys();  // the pad is plugged in
  }
  // Every key the host delivers now.
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < 3; ++i) {
      for (std::string key = host->PollKey(); !key.empty(); key = host->PollKey()) keys.push_back(key);
    }
    return keys;
  }
  std::vector<std::string> Tap(SDL_GameControllerButton button) {
    pad->Button(button, true);
    std::vector<std::string> keys = Keys();
    pad->Button(button, false);
    for (const std::string& key : Keys()) keys.push_back(key);
    return keys;
  }
  // While capturing: what the host captured now, each written "pad:NAME" (or "key:NAME").
  std::vector<std::string> Captures() {
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
      while (std::optional<input::Captured> captured = host->TakeCaptured()) {
        names.push_back((captured->device == input::Captured::Device::Pad ? "pad:" : "key:") + captured->name);
      }
    }
    return names;
  }
  std::vector<std::string> TapCaptured(SDL_GameControllerButton button) {
    pad->Button(button, true);
    std::vector<std::string> names = Captures();
    pad->Button(button, false);
    for (const std::string& name : Captures()) names.push_back(name);
    return names;
  }
  Screen screen;
  std::unique_ptr<SdlHost> host;
  std::unique_ptr<VirtualPad> pad;
};

TEST_F(GamepadTest, EachButtonGivesTheKeyOfItsCommand) {
  using Keys = std::vector<std::string>;
  struct Case {
    const char* name;
    SDL_GameControllerButton button;
    Keys keys;
  };
  const std::vector<Case> cases = {
      {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, {kKeyLeft}},
      {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {kKeyRight}},
      {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, {kKeyDown}},
      {"A", SDL_CONTROLLER_BUTTON_A, {kKeyDown}},
      {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, {kKeyUp}},
      {"B", SDL_CONTROLLER_BUTTON_B, {kKeyUp}},
      {"Y", SDL_CONTROLLER_BUTTON_Y, {"h"}},
      {"left shoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {kKeyF1}},
      {"right shoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {kKeyF2}},
      {"X ends the title, nothing in play", SDL_CONTROLLER_BUTTON_X, {kKeyEnter}},
      {"Start alone", SDL_CONTROLLER_BUTTON_START, {kKeyEnter}},
      {"Back alone, on release", SDL_CONTROLLER_BUTTON_BACK, {kKeyEnter}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tap(c.button), c.keys) << c.name;
}

// The player's pad bindings: a rebound button sends its new command, a freed one nothing but
// Enter, Back with a newly bound button combines, and Back+Start quits whatever the bindings.
TEST_F(GamepadTest, ButtonsGoThroughThePlayersBindings) {
  Bindings bindings = Bindings::Defaults();
  bindings.buttons[*CommandByName("save")] = {"x", "back+y"};
  bindings.buttons[*CommandByName("refill")] = {"+lefty"};
  bindings.buttons[*CommandByName("quit")] = {"back+start"};
  host->SetBindings(bindings);
  Keys();
  EXPECT_EQ(Tap(SDL_CONTROLLER_BUTTON_X), std::vector<std::string>{"s"});
  EXPECT_EQ(Tap(SDL_CONTROLLER_BUTTON_Y), std::vector<std::string>{kKeyEnter});  // refill moved to the stick
  pad->Button(SDL_CONTROLLER_BUTTON_BACK, true);
  EXPECT_EQ(Keys(), std::vector<std::string>{});
  EXPECT_EQ(Tap(SDL_CONTROLLER_BUTTON_Y), std::vector<std::string>{"s"});
  EXPECT_EQ(Tap(SDL_CONTROLLER_BUTTON_A), std::vector<std::string>{kKeyDown});  // back+a is no longer bound
  EXPECT_EQ(Tap(SDL_CONTROLLER_BUTTON_START), std::vector<std::string>{kKeyEscape});
  pad->Button(SDL_CONTROLLER_BUTTON_BACK, false);
  EXPECT_EQ(Keys(), std::vector<std::string>{});
  SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_LEFTY, 30000);
  EXPECT_EQ(Keys(), std::vector<std::string>{"h"});
  SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_LEFTY, 0);
  SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_RIGHTX, 30000);  // bound to nothing
  EXPECT_EQ(Keys(), std::vector<std::string>{});
}

// The setup screen captures the buttons themselves: every Back combination, bound or not.
TEST_F(GamepadTest, CaptureGivesTheButtonsNames) {
  host->SetCapture(true);
  EXPECT_EQ(TapCaptured(SDL_CONTROLLER_BUTTON_A), std::vector<std::string>{"pad:a"});
  EXPECT_EQ(TapCaptured(SDL_CONTROLLER_BUTTON_DPAD_UP), std::vector<std::string>{"pad:dpup"});
  pad->Button(SDL_CONTROLLER_BUTTON_BACK, true);
  EXPECT_EQ(Captures(), std::vector<std::string>{});
  EXPECT_EQ(TapCaptured(SDL_CONTROLLER_BUTTON_LEFTSTICK), std::vector<std::string>{"pad:back+leftstick"});
  pad->Button(SDL_CONTROLLER_BUTTON_BACK, false);
  EXPECT_EQ(Captures(), std::vector<std::string>{});
  EXPECT_EQ(TapCaptured(SDL_CONTROLLER_BUTTON_BACK), std::vector<std::string>{"pad:back"});
  SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
  EXPECT_EQ(Captures(), std::vector<std::string>{"pad:+righttrigger"});
  host->SetCapture(false);
}

TEST_F(GamepadTest, BackWithABOrStartSavesLoadsOrQuits) {
  for (auto [button, key] : {std::pair{SDL_CONTROLLER_BUTTON_A, std::string("s")},
                             {SDL_CONTROLLER_BUTTON_B, std::string("l")},
                             {SDL_CONTROLLER_BUTTON_START, kKeyEscape}}) {
    pad->Button(SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(Keys(), std::vector<std::string>{});
    EXPECT_EQ(Tap(button), std::vector<std::string>{key});
    pad->Button(SDL_CONTROLLER_BUTTON_BACK, false);
    EXPECT_EQ(Keys(), std::vector<std::string>{}) << "Back used in a combination gives nothing on release";
  }
}

TEST_F(GamepadTest, StickGivesOneKeyEachTimeItIsPushedOver) {
  pad->StickX(-30000);
  EXPECT_EQ(Keys(), std::vector<std::string>{kKeyLeft});
  pad->StickX(-20000);  // still over
  EXPECT_EQ(Keys(), std::vector<std::string>{});
  pad->StickX(0);
  EXPECT_EQ(Keys(), std::vector<std::string>{});
  pad->StickX(32767);
  EXPECT_EQ(Keys(), std::vector<std::string>{kKeyRight});
  pad->StickX(-32768);  // straight across: the other side at once
  EXPECT_EQ(Keys(), std::vector<std::string>{kKeyLeft});
}

TEST_F(GamepadTest, PadsComeAndGo) {
  pad->Unplug();
  EXPECT_EQ(Keys(), std::vector<std::string>{});
  VirtualPad second;
  ASSERT_NE(second.joystick, nullptr);
  Keys();
  second.Button(SDL_CONTROLLER_BUTTON_Y, true);
  EXPECT_EQ(Keys(), std::vector<std::string>{"h"});
}

// The same game played on the pad and with keys ends with the same korvane.sav.
TEST(GamepadGameTest, APadGameSavesTheSameBytesAsTheKeyGame) {
  using Button = SDL_GameControllerButton;
  const std::vector<std::pair<std::vector<Button>, const char*>> moves = {
      {{SDL_CONTROLLER_BUTTON_X}, "Enter"},  // ends the title
      {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, "Right"},
      {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, "Right"},
      {{SDL_CONTROLLER_BUTTON_B}, "Up"},
      {{SDL_CONTROLLER_BUTTON_Y}, "h"},
      {{SDL_CONTROLLER_BUTTON_A}, "Down"},
      {{SDL_CONTROLLER_BUTTON_DPAD_DOWN}, "Down"},
      {{SDL_CONTROLLER_BUTTON_DPAD_LEFT}, "Left"},
      {{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, "F2"},
      {{SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_A}, "s"},
      {{SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START}, "Esc"},
  };
  std::string script;
  for (const auto& move : moves) script += std::string(move.second) + " ";

  std::vector<std::uint8_t> keySave, padSave;
  {
    testing::ScratchDirectory dir;
    Screen screen;
    hosts::headless::ParsedScript parsed = hosts::headless::ParseKeyScript(script);
    ASSERT_TRUE(parsed.badToken.empty());
    hosts::headless::HeadlessHost host(std::move(parsed.items), 0.0);
    Kit kit(screen, host);
    Random random;
    game::Context context{kit, host, random, save::RealFileSystem()};
    EXPECT_EQ(game::GameMain(context, 7u), 0);
    keySave = testing::ReadBytes(dir.path() / "korvane.sav");
  }
  {
    testing::ScratchDirectory dir;
    Screen screen;
    auto host = OpenHost(screen);
    ASSERT_NE(host, nullptr);
    host->StartGamepads();
    VirtualPad pad;
    ASSERT_NE(pad.joystick, nullptr);
    Kit kit(screen, *host);
    Random random;
    game::Context context{kit, *host, random, save::RealFileSystem()};
    // The player: each move well after the game is back in its key wait, as a person plays.
    std::thread player([&] {
      for (const auto& move : moves) {
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        for (Button b : move.first) {
          pad.Button(b, true);
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        for (auto b = move.first.rbegin(); b != move.first.rend(); ++b) pad.Button(*b, false);
      }
    });
    const int code = game::GameMain(context, 7u);
    player.join();
    EXPECT_EQ(code, 0);
    padSave = testing::ReadBytes(dir.path() / "korvane.sav");
  }
  EXPECT_EQ(keySave.size(), 409u);
  EXPECT_EQ(padSave, keySave);
}

}  // namespace
}  // namespace korvane::hosts::sdl
