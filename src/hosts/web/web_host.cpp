// The browser host. The page side (web_host.js) names the keys and resolves the waits; this
// side keeps the keys, decides what to show and when to wait.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "input/bindings.h"
#include "input/keys.h"
#include "platform/clock.h"

namespace korvane::hosts::web {

using namespace platform;  // the screen, the clocks and the host contract of platform/
using namespace input;     // the keys, bindings and queue of input/

namespace {

// The page side, in web_host.js; the async ones suspend the program until their promise settles.
EM_JS(double, korvane_now_ms, (), { return performance.now(); });
// The 640x480 picture at rgba; only the rectangle x, y, w, h of it changed.
EM_JS(void, korvane_present, (const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h),
      { Module.korvane.present(rgba, width, height, x, y, w, h); });
EM_ASYNC_JS(void, korvane_wait_retrace, (double dueMs), { await Module.korvane.waitRetrace(dueMs); });
EM_ASYNC_JS(void, korvane_sleep_ms, (double ms), { await Module.korvane.sleep(ms); });
EM_ASYNC_JS(void, korvane_wait_key, (), { await Module.korvane.waitForKey(); });
EM_JS(void, korvane_game_saved, (), { Module.korvane.gameSaved(); });

// The page hands over the bindings it keeps (web/settings.js, in localStorage), as data: it
// calls korvane_bindings_add for each name and then korvane_bindings_apply.
EM_JS(void, korvane_take_page_bindings, (), { Module.korvane.takePageBindings(); });

// The host the page's keys go to.
WebHost* pageHost = nullptr;

// The player's bindings, from the page's settings; every keydown and pad button goes through them.
Bindings& PageBindings() {
  static Bindings bindings = Bindings::Defaults();
  return bindings;
}

// The names the page gives, per command, until it applies them.
std::array<std::vector<std::string>, kCommandCount> givenKeys, givenButtons;

// A name into `out` as the page reads it back: its length, or 0 when it does not fit.
int Give(const std::string& name, char* out, int capacity) {
  if (name.size() > static_cast<std::size_t>(capacity)) return 0;
  std::memcpy(out, name.data(), name.size());
  return static_cast<int>(name.size());
}

}  // namespace

// The page's bindings, one name at a time: `pad` 0 for a key, 1 for a pad button; `command`
// the command's place in the table of commands.
extern "C" EMSCRIPTEN_KEEPALIVE void korvane_bindings_add(int pad, int command, const char* name) {
  if (command < 0 || static_cast<std::size_t>(command) >= kCommandCount) return;
  (pad != 0 ? givenButtons : givenKeys)[static_cast<std::size_t>(command)].emplace_back(name);
}

// Every name given so far becomes the player's bindings, by the bindings' own rules; the page
// calls it at the start and whenever the player changes a binding.
extern "C" EMSCRIPTEN_KEEPALIVE void korvane_bindings_apply() {
  PageBindings() = Bindings::FromLists(givenKeys, givenButtons);
  for (auto& list : givenKeys) list.clear();
  for (auto& list : givenButtons) list.clear();
  if (pageHost != nullptr) pageHost->Edge().SetBindings(PageBindings());
}

// A keydown, by the name the page gives the key pressed ("a", "Left", "KP4"): the input edge
// queues the key the player's bindings send for it.
extern "C" EMSCRIPTEN_KEEPALIVE void korvane_queue_pressed_key(const char* name) {
  if (pageHost != nullptr) pageHost->Edge().NamedKey(name);
}

// One look at a pad: the buttons held, bit i for the standard layout's button i, and the left
// stick's x (-32767..32767). The input edge names them and queues what the bindings send.
extern "C" EMSCRIPTEN_KEEPALIVE void korvane_pad_look(int pad, int held, int leftX) {
  if (pageHost != nullptr) pageHost->Edge().PadLook(pad, static_cast<std::uint32_t>(held), leftX);
}

extern "C" EMSCRIPTEN_KEEPALIVE void korvane_pad_forget(int pad) {
  if (pageHost != nullptr) pageHost->Edge().ForgetPad(pad);
}

// The settings panel captures a pad button: while on, the pads' buttons are captured by name
// (Back combinations as one), not sent to the game.
extern "C" EMSCRIPTEN_KEEPALIVE void korvane_pad_capture(int on) {
  if (pageHost != nullptr) pageHost->Edge().SetCapture(on != 0);
}

// The first button captured, its name in `out` and its length; 0 when none was.
extern "C" EMSCRIPTEN_KEEPALIVE int korvane_pad_captured(char* out, int capacity) {
  if (pageHost == nullptr) return 0;
  while (std::optional<input::Captured> captured = pageHost->Edge().TakeCaptured()) {
    if (captured->device == input::Captured::Device::Pad) return Give(captured->name, out, capacity);
  }
  return 0;
}

// A key by its name in the table, from a touch button or a tap: the keyboard's queue.
extern "C" EMSCRIPTEN_KEEPALIVE void korvane_queue_key(const char* name) {
  if (pageHost != nullptr) pageHost->QueueKeyName(name);
}

extern "C" EMSCRIPTEN_KEEPALIVE int korvane_queued_keys() {
  return pageHost != nullptr ? static_cast<int>(pageHost->QueuedKeys()) : 0;
}

// The key string the game reads for a table name, so the page can tell which keys the game
// takes (and its test can compare them with the window's): its length in `out`, or 0 when
// the table has no such key.
extern "C" EMSCRIPTEN_KEEPALIVE int korvane_key_string(const char* name, char* out, int capacity) {
  std::optional<std::string> key = KeyFromName(name);
  if (!key) key = KeypadKey(name);
  if (!key) return 0;
  return Give(*key, out, capacity);
}

WebHost::WebHost(Screen& screen) : screen_(screen) {
  pageHost = this;
  korvane_take_page_bindings();
  edge_.SetBindings(PageBindings());
}

void WebHost::Present(const ShownScreen::Changes& changes) {
  // The graphics screen is the picture as it stands; only text and a blank display are composed.
  const std::uint8_t* indices = screen_.pixels.data();
  if (screen_.mode == VideoMode::Graphics && screen_.displayOn) {
    ExpandPalette(screen_.dac, frame_->colours);
  } else {
    ComposeFrame(screen_, *frame_);
    indices = frame_->indices.data();
  }
  for (std::size_t k = 0; k < 256; ++k) {
    if (pixelsMade_ && frame_->colours[k] == pixelColours_[k]) continue;
    pixelColours_[k] = frame_->colours[k];
    pixels_[k] = RgbaPixel(pixelColours_[k]);
  }
  pixelsMade_ = true;
  if (changes.all) {
    WritePixels32(indices, pixels_, {rgba_.get(), kRgbaBytes});
    korvane_present(rgba_.get(), kScreenWidth, kScreenHeight, 0, 0, kScreenWidth, kScreenHeight);
  } else {
    // The canvas keeps the rest: only the rectangles that changed are written and put.
    for (const ScreenRect& part : changes.rects) {
      WritePixels32Part(indices, pixels_, {rgba_.get(), kRgbaBytes}, part);
      korvane_present(rgba_.get(), kScreenWidth, kScreenHeight, part.x, part.y, part.w, part.h);
    }
  }
  shown_.Remember(screen_);
}

void WebHost::PresentIfNeeded() {
  const ShownScreen::Changes& changes = shown_.Compare(screen_);
  if (changes.any) Present(changes);
}

void WebHost::StartGame() {
  stopRequested_ = false;
  keys_.Flush();
  retraces_ = RetraceClock{};
}

void WebHost::WaitRetrace() {
  if (stopRequested_) return;
  const RetraceClock::Retrace retrace = retraces_.Next(korvane_now_ms() / 1000.0);
  PresentIfNeeded();
  korvane_wait_retrace(retrace.due * 1000.0);
}

std::string WebHost::PollKey() { return keys_.Pop(); }

void WebHost::QueueKeyName(std::string_view name) {
  // Every name the page queues is in the table; one that were not would be no key at all.
  if (std::optional<std::string> key = KeyFromName(name)) keys_.Push(std::move(*key));
}

void WebHost::FlushKeys() { keys_.Flush(); }

void WebHost::WaitForKey() {
  if (stopRequested_) return;
  PresentIfNeeded();
  if (keys_.Empty()) korvane_wait_key();
}

double WebHost::TimeOfDay() { return TimeOfDayNow(); }

void WebHost::Sleep(double seconds) {
  if (stopRequested_) return;
  PresentIfNeeded();
  if (seconds > 0) korvane_sleep_ms(seconds * 1000.0);
}

void WebHost::GameSaved() { korvane_game_saved(); }

}  // namespace korvane::hosts::web
