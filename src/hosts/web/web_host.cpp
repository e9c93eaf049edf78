// The browser host. The page side (web_host.js) keeps the key queue and resolves the waits;
// this side decides what to show and when to wait.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <cstddef>
#include <cstring>

#include "platform/clock.h"
#include "platform/keys.h"

namespace korvane::platform {

namespace {

constexpr double kRetraceMs = 1000.0 / 60.0;
// A retrace more than this far in the past restarts the clock (the first load, or after a
// long wait elsewhere) instead of running a burst of catch-up loads.
constexpr double kCatchUpLimitMs = 250.0;

// The page side, in web_host.js; the async ones suspend the program until their promise settles.
EM_JS(double, korvane_now_ms, (), { return performance.now(); });
EM_JS(void, korvane_present, (const std::uint8_t* rgba, int width, int height),
      { Module.korvane.present(rgba, width, height); });
EM_ASYNC_JS(void, korvane_wait_retrace, (double dueMs), { await Module.korvane.waitRetrace(dueMs); });
EM_ASYNC_JS(void, korvane_sleep_ms, (double ms), { await Module.korvane.sleep(ms); });
EM_ASYNC_JS(void, korvane_wait_key, (), { await Module.korvane.waitForKey(); });
EM_JS(int, korvane_take_key, (char* out, int capacity), { return Module.korvane.takeKey(out, capacity); });
EM_JS(void, korvane_flush_keys, (), { Module.korvane.flushKeys(); });
EM_JS(void, korvane_game_saved, (), { Module.korvane.gameSaved(); });

}  // namespace

// The page turns a keydown into a name of the shared key table ("Left", "F1", "Esc") or a
// printable character and asks here for its key string, so the browser, the window and the
// key scripts give the same strings. Returns the string's length in `out`, or 0 when the
// table has no such key.
extern "C" EMSCRIPTEN_KEEPALIVE int korvane_key_string(const char* name, char* out, int capacity) {
  const std::optional<std::string> key = KeyFromName(name);
  if (!key || key->size() > static_cast<std::size_t>(capacity)) return 0;
  std::memcpy(out, key->data(), key->size());
  return static_cast<int>(key->size());
}

void ConvertFrameToRgba(const IndexedFrame& frame, std::uint8_t* rgba) {
  for (std::size_t i = 0; i < frame.indices.size(); ++i) {
    const Rgb& c = frame.colours[frame.indices[i]];
    rgba[4 * i] = c.r;
    rgba[4 * i + 1] = c.g;
    rgba[4 * i + 2] = c.b;
    rgba[4 * i + 3] = 255;
  }
}

WebHost::WebHost(Screen& screen) : screen_(screen), rgba_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 4) {}

void WebHost::Present() {
  ComposeFrame(screen_, *frame_);
  ConvertFrameToRgba(*frame_, rgba_.data());
  korvane_present(rgba_.data(), kScreenWidth, kScreenHeight);
  presentedRevision_ = screen_.revision;
}

void WebHost::PresentIfNeeded() {
  if (presentedRevision_ != screen_.revision) Present();
}

void WebHost::WaitRetrace() {
  ++retraceCount_;
  ++retracesSinceEpoch_;
  double due = retraceEpoch_ + kRetraceMs * static_cast<double>(retracesSinceEpoch_);
  const double now = korvane_now_ms();
  if (due + kCatchUpLimitMs < now) {
    retraceEpoch_ = now;
    retracesSinceEpoch_ = 0;
    due = now;
  }
  PresentIfNeeded();
  korvane_wait_retrace(due);
}

std::string WebHost::PollKey() {
  char key[4];
  int length = korvane_take_key(key, static_cast<int>(sizeof key));
  if (length <= 0) return {};
  return std::string(key, static_cast<std::size_t>(length));
}

void WebHost::FlushKeys() { korvane_flush_keys(); }

void WebHost::WaitForKey() {
  PresentIfNeeded();
  korvane_wait_key();
}

double WebHost::TimeOfDay() { return TimeOfDayNow(); }

void WebHost::Sleep(double seconds) {
  PresentIfNeeded();
  if (seconds > 0) korvane_sleep_ms(seconds * 1000.0);
}

void WebHost::GameSaved() { korvane_game_saved(); }

}  // namespace korvane::platform
