// The window host: shows the Screen in a resizable SDL2 window, turns key events into key
// strings, paces palette loads on a 60 Hz retrace clock, and waits by blocking, never spinning.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/frame.h"
#include "platform/host.h"
#include "platform/screen.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace korvane::platform {

class SdlKeyTranslator;

// Turns an indexed frame into 32-bit ARGB rows of the given pitch: the per-present conversion.
void ConvertFrameToArgb(const IndexedFrame& frame, void* pixels, int pitch);

enum class WindowStart { Windowed, Fullscreen };

struct WindowOptions {
  int scale = 0;  // the window's multiple of 640x480; 0 picks the largest that fits
  WindowStart start = WindowStart::Windowed;
};

class SdlHost final : public Host {
 public:
  // The PC's keyboard buffer held 15 keys; further keys are dropped.
  static constexpr std::size_t kKeyQueueSize = 15;

  // Opens the window; null with a reason when there is no display to open it on.
  static std::unique_ptr<SdlHost> Open(Screen& screen, const WindowOptions& options, std::string& error);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  void WaitRetrace() override;
  std::string PollKey() override;
  void FlushKeys() override;
  void WaitForKey() override;
  double TimeOfDay() override;
  void Sleep(double seconds) override;
  std::uint64_t RetraceCount() const override { return retraceCalls_; }

  // Takes one event as the host does while it waits (tests feed events through this).
  void HandleEvent(const SDL_Event& event);
  bool Fullscreen() const;
  // Presents now if the screen changed or the window needs it; tests and benchmarks call it.
  void PresentIfNeeded();

 private:
  SdlHost(Screen& screen, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture);
  void Pump();
  // Blocks for at most the given milliseconds for one event, then handles all that came.
  void WaitEvents(int timeoutMs);
  // Presents what changed, then handles events until the deadline; a quit request throws.
  void WaitUntil(std::chrono::steady_clock::time_point deadline);
  void Present();
  void ToggleFullscreen();
  void QueueKey(std::string key);
  void ThrowIfQuit() const;

  Screen& screen_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  std::deque<std::string> keys_;
  std::unique_ptr<SdlKeyTranslator> keyTranslator_;
  std::unique_ptr<IndexedFrame> frame_ = std::make_unique<IndexedFrame>();
  std::uint64_t presentedRevision_ = ~std::uint64_t{0};
  bool exposed_ = true;
  bool minimised_ = false;
  bool quit_ = false;
  std::chrono::steady_clock::time_point retraceEpoch_ = std::chrono::steady_clock::now();
  std::uint64_t retraces_ = 0;      // since the retrace clock last started afresh
  std::uint64_t retraceCalls_ = 0;  // since the window opened
};

}  // namespace korvane::platform
