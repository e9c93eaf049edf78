// The window host: shows the Screen in a resizable SDL2 window, turns key events and gamepad
// buttons into key strings, paces palette loads on a 60 Hz retrace clock, and waits by
// blocking, never spinning. It presents only when what the screen holds has changed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/sdl/sdl_gamepad.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/window_geometry.h"
#include "input/edge.h"
#include "input/key_queue.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/retrace_clock.h"
#include "platform/screen.h"
#include "platform/shown_screen.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_PixelFormat;
struct _SDL_GameController;

namespace korvane::hosts::sdl {

enum class WindowStart { Windowed, Fullscreen };

// How the picture reaches the window. Gpu: a streaming texture drawn by the renderer, right
// with a hardware renderer. Surface: the colour lookup and the scaling written straight into
// the window's own surface, right where OpenGL is a software rasterizer or missing. Auto
// picks by what the machine has.
enum class PresentPath { Auto, Gpu, Surface };

// "auto", "gpu" or "surface"; nothing for any other name.
std::optional<PresentPath> PresentPathFromName(std::string_view name);
const char* PresentPathName(PresentPath path);

struct WindowOptions {
  int scale = 0;  // the window's multiple of 640x480; 0 picks the largest that fits
  WindowStart start = WindowStart::Windowed;
  PresentPath renderer = PresentPath::Auto;
  // The window's icon: iconSize x iconSize pixels of 0xAARRGGBB, row by row; none when empty.
  std::vector<std::uint32_t> icon;
  int iconSize = 0;
};

// Why no window opened.
struct OpenFailure {
  enum class Kind {
    NoDisplay,      // nothing to show a window on; message names what is missing
    ScaleTooLarge,  // --scale asks for more than the display holds; message names the largest
    Other,
  };
  Kind kind = Kind::Other;
  std::string message;
};

class SdlHost final : public platform::Host {
 public:
  static constexpr int kMinimumWidth = platform::kScreenWidth;
  static constexpr int kMinimumHeight = platform::kScreenHeight;

  // Opens the window; null with the reason when it cannot.
  static std::unique_ptr<SdlHost> Open(platform::Screen& screen, const WindowOptions& options, OpenFailure& failure);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  void WaitRetrace() override;
  std::string PollKey() override;
  void FlushKeys() override;
  void WaitForKey() override;
  double TimeOfDay() override;
  void Sleep(double seconds) override;
  // The title says "Korvane - saved" until the next key.
  void GameSaved() override;
  // Palette loads so far: how many times WaitRetrace has been called.
  std::uint64_t RetraceCount() const override { return retraces_.Count(); }

  // Takes one event as the host does while it waits (tests feed events through this).
  void HandleEvent(const SDL_Event& event);
  bool Fullscreen() const { return fullscreen_; }
  void SetFullscreen(bool on);
  // Presents now if the screen changed or the window needs it; tests and benchmarks call it.
  void PresentIfNeeded();
  // The path chosen when the window opened (never Auto), and why.
  PresentPath Path() const { return path_; }
  const std::string& PathReason() const { return pathReason_; }
  // Frames presented so far.
  std::uint64_t Presents() const { return presents_; }
  // What the last present put in the window, as 0xRRGGBB pixels row by row (tests).
  bool ReadOutput(std::vector<std::uint32_t>& rgb, int& width, int& height);
  // Opens the gamepads now instead of after the first frame (tests).
  void StartGamepads();
  // The player's bindings, which every key and button goes through from now on.
  void SetBindings(const input::Bindings& bindings) { edge_.SetBindings(bindings); }
  // The setup screen captures the keys and buttons themselves, not what they are bound to:
  // while on, nothing goes to the game; WaitForKey returns once a capture waits, and
  // TakeCaptured gives it (Esc too).
  void SetCapture(bool on);
  std::optional<input::Captured> TakeCaptured();
  SDL_Window* Window() const { return window_; }

 private:
  struct Pad {
    _SDL_GameController* controller;
    std::int32_t instance;
  };

  SdlHost(platform::Screen& screen, SDL_Window* window);
  void ChoosePath(PresentPath wanted);
  bool OpenRenderer(bool acceleratedOnly);
  void Pump();
  // Blocks for at most the given milliseconds for one event, then handles all that came.
  void WaitEvents(int timeoutMs);
  // Presents what changed, then handles events until the deadline; a quit request throws.
  void WaitUntil(std::chrono::steady_clock::time_point deadline);
  // Sleeps until the retrace a palette load was promised, if one is still owed.
  void PayOwedRetrace();
  // Presents the whole picture, or only the given parts of it (ShownScreen's rectangles).
  void Present(const std::vector<platform::ScreenRect>* parts);
  void PresentToSurface(const std::vector<platform::ScreenRect>* parts);
  void PresentToTexture(const std::vector<platform::ScreenRect>* parts);
  // The picture to show and its colour table in the given format.
  const std::uint8_t* PictureIndices();
  void BuildTable(const SDL_PixelFormat* format);
  // After the edge took a key or button (true): the window's title and pointer as in play.
  void TookKey(bool took);
  void ShowPointer(bool shown);
  void KeepMinimumSize();
  void ThrowIfQuit() const;
  void LogPresent() const;
  // A line "# NOTE" in the present log, when there is one.
  void LogNote(const std::string& note) const;

  platform::Screen& screen_;
  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_PixelFormat* textureFormat_ = nullptr;
  SDL_Surface* lastSurface_ = nullptr;
  void* lastPixels_ = nullptr;
  int lastWidth_ = 0, lastHeight_ = 0;
  // The texture path's copy of the parts it updates, made on the first partial present.
  std::vector<std::uint32_t> staging_;
  PresentPath path_ = PresentPath::Surface;
  std::string pathReason_;
  bool windowManager_ = true;
  input::KeyQueue keys_;
  input::InputEdge edge_{keys_};  // every key and button goes through it into keys_
  SdlKeyTranslator keyTranslator_;
  std::unique_ptr<platform::IndexedFrame> frame_ = std::make_unique<platform::IndexedFrame>();
  std::uint32_t table_[256] = {};
  platform::ShownScreen shown_;
  std::uint64_t presents_ = 0;
  bool exposed_ = true;
  bool barsDrawn_ = false;
  bool minimised_ = false;
  bool quit_ = false;
  bool fullscreen_ = false;
  Rect windowed_{};
  bool pointerShown_ = true;
  std::chrono::steady_clock::time_point pointerQuietUntil_{};
  bool savedTitle_ = false;
  bool gamepadsStarted_ = false;
  std::vector<Pad> pads_;
  int presentLogFd_ = -1;
  // The colours table_ was built from, and for which pixel format: rebuilt only on a change.
  std::array<platform::Rgb, 256> tableColours_{};
  std::uint32_t tableFormat_ = 0;
  // Wakes the event queue when a stop signal comes or an input device appears, so a wait for a
  // key needs no timeout.
  class StopWaker;
  std::unique_ptr<StopWaker> stopWaker_;
  // The retrace clock reads seconds since the host was made.
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
  platform::RetraceClock retraces_;
  // The retrace the last palette load waits for, until something reads the time or the keys.
  std::optional<std::chrono::steady_clock::time_point> owedRetrace_;
  bool owedShown_ = false;  // something was shown at that retrace: it is waited for in turn
};

}  // namespace korvane::hosts::sdl
