// The window host.
#include "platform/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/stop_signal.h"

namespace korvane::platform {

namespace {

using Clock = std::chrono::steady_clock;
// Kept in floating point because 1/60 s is no whole number of clock ticks; WaitRetrace rounds only
// after multiplying, so the error does not build up.
constexpr std::chrono::duration<double> kRetracePeriod{1.0 / 60.0};

// Rounds down, so 16.7 ms gives 16, and a passed deadline gives 0. The cap of 1000 is harmless
// because WaitUntil loops until the deadline itself.
int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

}  // namespace

// The palette is packed once into 256 opaque words, so each pixel costs only a lookup; red 255,
// green 128, blue 0 becomes 0xFFFF8000.
void ConvertFrameToArgb(const IndexedFrame& frame, void* pixels, int pitch) {
  std::uint32_t argb[256];
  for (std::size_t k = 0; k < 256; ++k) {
    const Rgb& c = frame.colours[k];
    argb[k] = 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    // The pitch counts bytes and may exceed 640 * 4, so the row offset is added before the cast to
    // 32-bit pixels.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
    const std::uint8_t* indices = frame.indices.data() + static_cast<std::size_t>(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = argb[indices[x]];
  }
}

// Each failure undoes what was made before it, ending with SDL_Quit once SDL has started; on
// success the SdlHost owns all of it. The hints come first because SDL reads them while starting
// up and creating things.
std::unique_ptr<SdlHost> SdlHost::Open(Screen& screen, const WindowOptions& options, std::string& error) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The program's own handlers end the game on SIGTERM, SIGINT and SIGHUP alike.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
  // Probing Wayland without a compositor prints libwayland's own complaints; leave it out
  // unless one is announced. An explicit SDL_VIDEODRIVER still decides.
  if (SDL_getenv("WAYLAND_DISPLAY") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  const bool announced = SDL_getenv("DISPLAY") != nullptr || SDL_getenv("WAYLAND_DISPLAY") != nullptr;
  constexpr const char* kNoDisplay = "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = announced ? SDL_GetError() : kNoDisplay;
    return nullptr;
  }
  // Without a display SDL falls back to drivers that show nothing; a game nobody can see
  // would wait for keys for ever. Only an explicit SDL_VIDEODRIVER may choose them.
  const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  // Passes only when the variable is exactly the driver's name; when it is unset or says something
  // else, the invisible driver is refused.
  if ((driver == "offscreen" || driver == "dummy") && (requested == nullptr || driver != requested)) {
    error = kNoDisplay;
    SDL_Quit();
    return nullptr;
  }
  int scale = options.scale;
  if (scale <= 0) {
    // Preset to 640x480 so that WindowScaleFor still gets a sensible size if both display queries
    // fail.
    SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    scale = WindowScaleFor(usable.w, usable.h);
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.start == WindowStart::Fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow("Korvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kScreenWidth * scale, kScreenHeight * scale, flags);
  if (window == nullptr) {
    error = SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, kScreenWidth / 2, kScreenHeight / 2);
  // Vsync for presenting where there is one; the retrace clock never depends on it.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* texture = renderer == nullptr ? nullptr
                                             : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                 SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  // A null texture also stands for a missing renderer. The message is copied first, since the
  // clean-up calls could replace it.
  if (texture == nullptr) {
    error = SDL_GetError();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  // SDL sends SDL_TEXTINPUT only while text input is on, and HandleEvent takes typed characters
  // from those events.
  SDL_StartTextInput();
  return std::unique_ptr<SdlHost>(new SdlHost(screen, window, renderer, texture));
}

SdlHost::SdlHost(Screen& screen, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
    : screen_(screen),
      window_(window),
      renderer_(renderer),
      texture_(texture),
      keyTranslator_(std::make_unique<SdlKeyTranslator>()) {}

SdlHost::~SdlHost() {
  SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

// The desktop flag includes the plain fullscreen bit, so either kind of fullscreen counts.
bool SdlHost::Fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void SdlHost::ToggleFullscreen() {
  SDL_SetWindowFullscreen(window_, Fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  exposed_ = true;
}

// When the queue is full the newest key is lost and the 15 older ones stay in order.
void SdlHost::QueueKey(std::string key) {
  if (keys_.size() < kKeyQueueSize) keys_.push_back(std::move(key));
}

// Drawing and throwing are left to PresentIfNeeded and ThrowIfQuit, so events only change flags,
// the key queue or the fullscreen state.
void SdlHost::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& keysym = event.key.keysym;
      const bool alt = (keysym.mod & KMOD_ALT) != 0;
      // Caught before the translator, so the game never sees these keys. Repeats are swallowed
      // too: holding Alt+Enter toggles once and queues no Enter.
      if (keysym.sym == SDLK_F11 || (alt && (keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER))) {
        if (event.key.repeat == 0) ToggleFullscreen();
        break;
      }
      if (auto key = keyTranslator_->KeyDown(keysym.sym, keysym.mod)) QueueKey(std::move(*key));
      break;
    }
    case SDL_TEXTINPUT:
      // One text event may carry several characters; each is queued as a key of its own.
      for (char ch : keyTranslator_->Text(event.text.text)) QueueKey(std::string(1, ch));
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          minimised_ = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
          minimised_ = false;
          exposed_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          exposed_ = true;
          break;
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      exposed_ = true;
      break;
    default:
      break;
  }
}

void SdlHost::Pump() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event);
}

// Sleeps until the first event, then Pump drains the rest, so a burst costs one wake-up.
void SdlHost::WaitEvents(int timeoutMs) {
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeoutMs) != 0) HandleEvent(event);
  Pump();
}

// quit_ is never cleared, so once it is set each later wait or poll throws again.
void SdlHost::ThrowIfQuit() const {
  if (quit_ || StopRequested()) throw QuitRequested{};
}

// A minimised window keeps its pending state, so the current picture is drawn on restore. A new
// host starts exposed and therefore presents at least once.
void SdlHost::PresentIfNeeded() {
  if (minimised_) return;
  if (exposed_ || presentedRevision_ != screen_.revision) Present();
}

void SdlHost::Present() {
  ComposeFrame(screen_, *frame_);
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
    ConvertFrameToArgb(*frame_, pixels, pitch);
    SDL_UnlockTexture(texture_);
  }
  int width = 0, height = 0;
  // Asked for on each present, in real pixels, which on a high-DPI display can differ from the
  // window's size. The black clear below covers whatever the scaled picture leaves free.
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  Rect r = ScaledFrameRect(width, height);
  SDL_Rect target{r.x, r.y, r.w, r.h};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
  presentedRevision_ = screen_.revision;
  exposed_ = false;
}

void SdlHost::WaitRetrace() {
  // Retrace n falls at epoch + n/60 s: a missed one is caught up, so a run of palette loads
  // keeps the 60 Hz pace on any monitor.
  ++retraceCalls_;
  // Restarts with the epoch, whereas retraceCalls_, which RetraceCount reports, only grows.
  ++retraces_;
  auto due = retraceEpoch_ + std::chrono::duration_cast<Clock::duration>(kRetracePeriod * static_cast<double>(retraces_));
  // Retrace 6 falls 100 ms after the epoch. Asked for at 200 ms, it and its successors return
  // without waiting until retrace 12 catches up; asked for at 400 ms, it is 300 ms late and the
  // clock restarts.
  if (due + std::chrono::milliseconds(250) < Clock::now()) {
    // Far behind (the first load, or after a long wait elsewhere): start the clock afresh.
    retraceEpoch_ = Clock::now();
    retraces_ = 0;
    due = retraceEpoch_;
  }
  WaitUntil(due);
}

// Never blocks: an empty string means no key is waiting. A quit request goes before keys still
// queued.
std::string SdlHost::PollKey() {
  Pump();
  ThrowIfQuit();
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// Pumps first so that keys still in SDL's own queue are dropped too.
void SdlHost::FlushKeys() {
  Pump();
  ThrowIfQuit();
  keys_.clear();
}

// Leaves the key queued for PollKey to take. The queue is checked before blocking, since the key
// may already be there, and the screen is presented so the player sees the latest picture while
// the game waits.
void SdlHost::WaitForKey() {
  for (;;) {
    Pump();
    ThrowIfQuit();
    if (!keys_.empty()) return;
    PresentIfNeeded();
    WaitEvents(500);  // blocks in the event queue; the timeout only bounds a missed wake-up
  }
}

double SdlHost::TimeOfDay() { return TimeOfDayNow(); }

// A zero or negative time still presents and handles events once before returning.
void SdlHost::Sleep(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  WaitUntil(deadline);
}

void SdlHost::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  PresentIfNeeded();
  for (;;) {
    Pump();
    ThrowIfQuit();
    if (Clock::now() >= deadline) return;
    // With under a millisecond left the rounded time is 0, which would make the loop spin; waiting
    // at least 1 ms blocks instead, at the cost of a slight overrun.
    WaitEvents(std::max(1, MillisecondsUntil(deadline)));
  }
}

}  // namespace korvane::platform
