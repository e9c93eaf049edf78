// The window host.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if !defined(_WIN32)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sys/resource.h>
#include <unistd.h>
#else
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

#include "hosts/sdl/sdl_keys.h"
#include "platform/clock.h"
#include "platform/stop_signal.h"

namespace korvane::hosts::sdl {

using namespace platform;  // the screen, the clocks and the host contract of platform/

namespace {

using Clock = std::chrono::steady_clock;
// After the window changes size under the pointer, the motion that reports it is not the player's.
constexpr std::chrono::milliseconds kPointerQuiet{300};
// A pad is read, not heard: while one is plugged in, waits look at it this often.
constexpr int kPadPollMs = 8;
constexpr const char* kTitle = "Korvane";
// ASCII only: the window system converts a title through the C locale the program runs in, where
// any other character makes it refuse the change (and the desktop would keep showing "Korvane").
constexpr const char* kSavedTitle = "Korvane - saved";

// Whole milliseconds to the deadline, rounded up, so a wait for them ends at it or just after.
int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

bool IsSet(const char* name) {
  const char* value = SDL_getenv(name);
  return value != nullptr && *value != '\0';
}

#if defined(_WIN32)
// No X server to ask on Windows: SDL chooses the renderer, and the desktop manages windows.
struct Display;
Display* XDisplayOf(SDL_Window*) { return nullptr; }
bool HasExtension(Display*, const char*) { return true; }
bool HasWindowManager(Display*) { return true; }
// The present log goes to a C runtime descriptor.
int write(int fd, const void* data, std::size_t size) { return ::_write(fd, data, static_cast<unsigned>(size)); }
#else
// The X display behind the window, or null under another video driver.
Display* XDisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

bool HasExtension(Display* display, const char* name) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, name, &opcode, &event, &error) != 0;
}

// A window manager announces itself on the root window; a bare X server has none.
bool HasWindowManager(Display* display) {
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                  &count, &after, &data) == Success &&
               type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}
#endif  // !_WIN32

// What the OpenGL driver behind the current context calls itself ("" when it cannot say).
std::string GlRendererName() {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr || SDL_GL_GetCurrentContext() == nullptr) return {};
  const unsigned char* name = getString(kGlRenderer);
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

bool IsSoftwareRasterizer(const std::string& glRenderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (glRenderer.find(name) != std::string::npos) return true;
  }
  return false;
}

// The streaming texture's format: what the renderer reports as native, preferring the byte
// order OpenGL uploads without swapping, and always one of 32 bits.
Uint32 TextureFormatFor(const SDL_RendererInfo& info) {
  const bool gl = std::strncmp(info.name, "opengl", 6) == 0;
  for (Uint32 i = 0; gl && i < info.num_texture_formats; ++i) {
    if (info.texture_formats[i] == SDL_PIXELFORMAT_ABGR8888) return SDL_PIXELFORMAT_ABGR8888;
  }
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
    const Uint32 f = info.texture_formats[i];
    if (f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_ABGR8888 || f == SDL_PIXELFORMAT_RGB888 ||
        f == SDL_PIXELFORMAT_BGR888 || f == SDL_PIXELFORMAT_RGBA8888 || f == SDL_PIXELFORMAT_BGRA8888) {
      return f;
    }
  }
  return SDL_PIXELFORMAT_ARGB8888;
}

// The one line a player sees when there is nothing to open a window on.
std::string NoDisplayMessage() {
  const char* x = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if ((x == nullptr || *x == '\0') && (wayland == nullptr || *wayland == '\0')) return "DISPLAY is not set";
  std::string message;
  if (x != nullptr && *x != '\0') message = std::string("cannot open display ") + x;
  if (wayland != nullptr && *wayland != '\0') {
    message += message.empty() ? "" : ", ";
    message += std::string("cannot connect to Wayland display ") + wayland;
  }
  return message;
}

#if !defined(_WIN32)
// Whether the process could open the few descriptors a window needs (the X connection, SDL's
// own pipes and devices); when it cannot, that is the cause, whatever SDL says.
std::optional<std::string> DescriptorShortage() {
  constexpr int kNeeded = 16;
  int opened[kNeeded];
  int count = 0;
  int error = 0;
  while (count < kNeeded) {
    const int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      error = errno;
      break;
    }
    opened[count++] = fd;
  }
  for (int i = 0; i < count; ++i) ::close(opened[i]);
  if (error != EMFILE && error != ENFILE) return std::nullopt;
  rlimit limit{};
  std::string message = "too few file descriptors are left (" + std::string(std::strerror(error));
  if (error == EMFILE && ::getrlimit(RLIMIT_NOFILE, &limit) == 0)
    message += "; the limit is " + std::to_string(limit.rlim_cur);
  return message + ")";
}

// SDL wakes its own event wait by sending an event to the window over a second X connection.
// The server may carry out the window's destruction, sent over the first, before that event,
// and the error then comes back when SDL closes the second connection at the end: Xlib's
// default handler would end the program there with exit code 1, after a clean Esc. That one
// error is SDL's own and harmless; every other goes on to the handler that was there before.
XErrorHandler previousErrorHandler = nullptr;

int IgnoreLateWakeUps(Display* display, XErrorEvent* error) {
  if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
  return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
}

// Before SDL opens the display: SDL keeps the handler it finds and puts it back before it
// closes its connections, where the late error comes.
void InstallXErrorHandler() {
  if (previousErrorHandler == nullptr) previousErrorHandler = XSetErrorHandler(IgnoreLateWakeUps);
}
#endif  // !_WIN32

}  // namespace

std::optional<PresentPath> PresentPathFromName(std::string_view name) {
  if (name == "auto") return PresentPath::Auto;
  if (name == "gpu") return PresentPath::Gpu;
  if (name == "surface") return PresentPath::Surface;
  return std::nullopt;
}

const char* PresentPathName(PresentPath path) {
  switch (path) {
    case PresentPath::Auto:
      return "auto";
    case PresentPath::Gpu:
      return "gpu";
    case PresentPath::Surface:
      return "surface";
  }
  return "auto";
}

std::unique_ptr<SdlHost> SdlHost::Open(Screen& screen, const WindowOptions& options, OpenFailure& failure) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The program's own handlers end the game on SIGTERM, SIGINT and SIGHUP alike.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The host reads the pads itself (Pump), so a wait with no pad plugged in never wakes to
  // look for one: SDL's own update would wake every wait each few seconds.
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
  // The window surface is X's own shared-memory image, not a texture of some renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Probing Wayland without a compositor prints libwayland's own complaints; leave it out
  // unless one is announced. An explicit SDL_VIDEODRIVER still decides.
#if !defined(_WIN32)
  if (!IsSet("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  InstallXErrorHandler();
#endif
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
#if defined(_WIN32)
    failure = {OpenFailure::Kind::NoDisplay, SDL_GetError()};
    return nullptr;
#else
    // Name the display that could not be opened; when it can be, the fault is SDL's own,
    // unless the process has run out of file descriptors.
    std::string message = NoDisplayMessage();
    if (std::optional<std::string> shortage = DescriptorShortage()) {
      message = *shortage;
    } else if (IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
      if (Display* display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
        message = SDL_GetError();
      }
    }
    failure = {OpenFailure::Kind::NoDisplay, message};
    return nullptr;
#endif
  }
  // Without a display SDL falls back to drivers that show nothing; a game nobody can see
  // would wait for keys for ever. Only an explicit SDL_VIDEODRIVER may choose them.
  const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (requested == nullptr || driver != requested)) {
    failure = {OpenFailure::Kind::NoDisplay, NoDisplayMessage()};
    SDL_Quit();
    return nullptr;
  }
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int fits = WindowScaleFor(usable.w, usable.h);
  int scale = options.scale;
  if (scale > fits) {
    failure = {OpenFailure::Kind::ScaleTooLarge, "--scale " + std::to_string(scale) + " does not fit the display (" +
                                                     std::to_string(usable.w) + "x" + std::to_string(usable.h) +
                                                     " usable); the largest that fits is " + std::to_string(fits)};
    SDL_Quit();
    return nullptr;
  }
  if (scale <= 0) scale = fits;
  const int width = kScreenWidth * scale, height = kScreenHeight * scale;
  // Centred on the usable area, so the whole window is on the screen.
  SDL_Window* window = SDL_CreateWindow(kTitle, usable.x + (usable.w - width) / 2, usable.y + (usable.h - height) / 2,
                                        width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    failure = {OpenFailure::Kind::Other, SDL_GetError()};
    SDL_Quit();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, kMinimumWidth, kMinimumHeight);
  if (!options.icon.empty() && options.iconSize > 0 &&
      options.icon.size() == static_cast<std::size_t>(options.iconSize) * static_cast<std::size_t>(options.iconSize)) {
    // SDL copies the pixels into the window's property; the surface only borrows them.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(options.icon.data()), options.iconSize,
                                           options.iconSize, 32, options.iconSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon != nullptr) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    }
  }
  std::unique_ptr<SdlHost> host(new SdlHost(screen, window));
  if (Display* display = XDisplayOf(window)) host->windowManager_ = HasWindowManager(display);
  host->ChoosePath(options.renderer);
  if (host->path_ == PresentPath::Surface && SDL_GetWindowSurface(window) == nullptr) {
    failure = {OpenFailure::Kind::Other, SDL_GetError()};
    return nullptr;
  }
  const char* fd = SDL_getenv("KORVANE_PRESENT_FD");
  char* end = nullptr;
  const long fdNumber = fd != nullptr ? std::strtol(fd, &end, 10) : -1;
  if (fd != nullptr && *fd != '\0' && *end == '\0' && fdNumber >= 0 && fdNumber <= 1 << 20) {
    // For benchmarks and the end-to-end tests: which path was chosen and why, the X window
    // the game shows (the renderer may have made it anew), then one line for every present,
    // and a note each time the game starts to wait for a key with none waiting.
    host->presentLogFd_ = static_cast<int>(fdNumber);
    const std::string line = std::string("# ") + PresentPathName(host->path_) + ": " + host->pathReason_ + "\n";
    if (write(host->presentLogFd_, line.data(), line.size()) < 0) host->presentLogFd_ = -1;
#if !defined(_WIN32)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
      host->LogNote("window " + std::to_string(info.info.x11.window));
    }
#endif
  }
  SDL_StartTextInput();
  if (options.start == WindowStart::Fullscreen) host->SetFullscreen(true);
  return host;
}

// A thread that sleeps until something the event queue cannot hear about happens, then puts
// an event in the queue, so a wait with no timeout wakes: a stop signal's byte (after which
// it ends), or an input device appearing or changing in /dev/input (SDL finds a new pad only
// when the host updates the pads, and udev may name it a moment later, so it wakes the queue
// again after a quarter of a second and after a second). The host's end wakes it through a
// pipe of its own.
#if defined(_WIN32)
// On Windows the console's stop events come on a thread of the system's, with no descriptor
// to wait on: the waits look twice a second instead.
class SdlHost::StopWaker {
 public:
  static std::unique_ptr<StopWaker> Start() { return nullptr; }
};
#else
class SdlHost::StopWaker {
 public:
  // Null when there is no signal pipe to wait on, or no pipe or thread for this one.
  static std::unique_ptr<StopWaker> Start() {
    const int signalFd = StopSignalFd();
    const Uint32 type = SDL_RegisterEvents(1);
    int fds[2];
    if (signalFd < 0 || type == static_cast<Uint32>(-1) || ::pipe(fds) != 0) return nullptr;
    std::unique_ptr<StopWaker> waker(new StopWaker(fds[0], fds[1]));
    int devices = -1;
#ifdef __linux__
    devices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (devices >= 0 && ::inotify_add_watch(devices, "/dev/input", IN_CREATE | IN_ATTRIB | IN_DELETE) < 0) {
      ::close(devices);
      devices = -1;
    }
#endif
    waker->devices_ = devices;
    try {
      waker->thread_ = std::thread([signalFd, type, endFd = fds[0], devices] {
        auto wake = [type] {
          SDL_Event event{};
          event.type = type;
          SDL_PushEvent(&event);
        };
        constexpr int kAgainMs[] = {250, 750};
        std::size_t again = std::size(kAgainMs);  // no wake-up due
        for (;;) {
          pollfd watched[3] = {{signalFd, POLLIN, 0}, {endFd, POLLIN, 0}, {devices, POLLIN, 0}};
          const int ready = ::poll(watched, devices >= 0 ? 3 : 2, again < std::size(kAgainMs) ? kAgainMs[again] : -1);
          if (ready < 0 && errno == EINTR) continue;
          if (ready < 0 || (watched[1].revents & POLLIN) != 0) return;
          if ((watched[0].revents & POLLIN) != 0) {
            wake();
            return;
          }
          if (ready == 0) {
            wake();
            ++again;
            continue;
          }
          if ((watched[2].revents & POLLIN) != 0) {
            char events[4096];
            while (::read(devices, events, sizeof events) > 0) {}
            wake();
            again = 0;
          }
        }
      });
    } catch (const std::system_error&) {
      return nullptr;
    }
    return waker;
  }
  ~StopWaker() {
    const char byte = 1;
    while (::write(endWrite_, &byte, 1) < 0 && errno == EINTR) {}
    if (thread_.joinable()) thread_.join();
    ::close(endRead_);
    ::close(endWrite_);
    if (devices_ >= 0) ::close(devices_);
  }
  StopWaker(const StopWaker&) = delete;
  StopWaker& operator=(const StopWaker&) = delete;

 private:
  StopWaker(int endRead, int endWrite) : endRead_(endRead), endWrite_(endWrite) {}
  int endRead_, endWrite_;
  int devices_ = -1;
  std::thread thread_;
};
#endif  // !_WIN32

SdlHost::SdlHost(Screen& screen, SDL_Window* window)
    : screen_(screen), window_(window), stopWaker_(StopWaker::Start()) {}

SdlHost::~SdlHost() {
  stopWaker_.reset();  // before SDL_Quit: the thread may still push its event
  for (Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
  if (textureFormat_ != nullptr) SDL_FreeFormat(textureFormat_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool SdlHost::OpenRenderer(bool acceleratedOnly) {
  // Vsync for presenting where there is one; the retrace clock never depends on it.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr && !acceleratedOnly) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) return false;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  const Uint32 format = TextureFormatFor(info);
  texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  textureFormat_ = SDL_AllocFormat(format);
  if (texture_ == nullptr || textureFormat_ == nullptr) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (textureFormat_ != nullptr) SDL_FreeFormat(textureFormat_);
    SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    textureFormat_ = nullptr;
    renderer_ = nullptr;
    return false;
  }
  pathReason_ = std::string("renderer ") + info.name + ", texture " + SDL_GetPixelFormatName(format);
  return true;
}

void SdlHost::ChoosePath(PresentPath wanted) {
  if (wanted == PresentPath::Surface) {
    path_ = PresentPath::Surface;
    pathReason_ = "asked for";
    return;
  }
  if (wanted == PresentPath::Auto) {
    // Without direct rendering (no DRI2/DRI3, no NVIDIA GLX) OpenGL can only be a software
    // rasterizer; say so before loading it at all.
    Display* display = XDisplayOf(window_);
    if (IsSet("LIBGL_ALWAYS_SOFTWARE")) {
      pathReason_ = "LIBGL_ALWAYS_SOFTWARE is set";
    } else if (display != nullptr && !HasExtension(display, "DRI3") && !HasExtension(display, "DRI2") &&
               !HasExtension(display, "NV-GLX")) {
      pathReason_ = "the X server offers no direct rendering";
    } else if (OpenRenderer(true)) {
      SDL_RendererInfo info{};
      SDL_GetRendererInfo(renderer_, &info);
      const std::string gl = std::strncmp(info.name, "opengl", 6) == 0 ? GlRendererName() : "";
      if ((info.flags & SDL_RENDERER_ACCELERATED) != 0 && !IsSoftwareRasterizer(gl)) {
        path_ = PresentPath::Gpu;
        if (!gl.empty()) pathReason_ += ", " + gl;
        return;
      }
      pathReason_ = "OpenGL is the software rasterizer " + gl;
      SDL_FreeFormat(textureFormat_);
      SDL_DestroyTexture(texture_);
      SDL_DestroyRenderer(renderer_);
      textureFormat_ = nullptr;
      texture_ = nullptr;
      renderer_ = nullptr;
    } else {
      pathReason_ = "no hardware renderer";
    }
    path_ = PresentPath::Surface;
    return;
  }
  if (OpenRenderer(false)) {
    path_ = PresentPath::Gpu;
    return;
  }
  path_ = PresentPath::Surface;
  pathReason_ = std::string("no renderer: ") + SDL_GetError();
}

void SdlHost::ShowPointer(bool shown) {
  if (shown == pointerShown_) return;
  pointerShown_ = shown;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlHost::SetFullscreen(bool on) {
  if (on == fullscreen_) return;
  if (on) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    if (windowManager_) {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      // No window manager acts on a fullscreen request: cover the display ourselves.
      SDL_Rect bounds{0, 0, 0, 0};
      int index = SDL_GetWindowDisplayIndex(window_);
      if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) == 0) {
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        SDL_RaiseWindow(window_);
      }
    }
  } else {
    if (windowManager_) SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  fullscreen_ = on;
  exposed_ = true;
  ShowPointer(!on);
  pointerQuietUntil_ = Clock::now() + kPointerQuiet;
}

void SdlHost::KeepMinimumSize() {
  // A window manager keeps the minimum size; without one the window can be made smaller.
  if (fullscreen_) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w < kMinimumWidth || h < kMinimumHeight) {
    SDL_SetWindowSize(window_, std::max(w, kMinimumWidth), std::max(h, kMinimumHeight));
  }
}

namespace {

// The title. On X it is set as the two window properties themselves: SDL's way there goes
// through libX11's text conversion, which loses a few bytes on every change, and the title
// changes on every save. The titles are ASCII, good as they are for both properties.
void SetTitle(SDL_Window* window, const char* title) {
#if defined(_WIN32)
  SDL_SetWindowTitle(window, title);  // no X server between: SDL sets it as it is
#else
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    SDL_SetWindowTitle(window, title);
    return;
  }
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  const auto* text = reinterpret_cast<const unsigned char*>(title);
  const int length = static_cast<int>(std::strlen(title));
  XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace, text, length);
  XChangeProperty(display, xwindow, XA_WM_NAME, XA_STRING, 8, PropModeReplace, text, length);
  XFlush(display);
#endif
}

}  // namespace

void SdlHost::GameSaved() {
  savedTitle_ = true;
  SetTitle(window_, kSavedTitle);
}

void SdlHost::TookKey(bool took) {
  if (!took) return;
  if (savedTitle_) {
    savedTitle_ = false;
    SetTitle(window_, kTitle);
  }
  ShowPointer(false);
}

void SdlHost::SetCapture(bool on) {
  Pump();
  keys_.Flush();
  edge_.SetCapture(on);
}

std::optional<input::Captured> SdlHost::TakeCaptured() {
  Pump();
  ThrowIfQuit();
  return edge_.TakeCaptured();
}

void SdlHost::StartGamepads() {
  if (gamepadsStarted_) return;
  gamepadsStarted_ = true;
  // Pads plugged in now arrive as device-added events, like those plugged in later.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
}

void SdlHost::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& keysym = event.key.keysym;
      const bool alt = (keysym.mod & KMOD_ALT) != 0;
      if (keysym.sym == SDLK_F11 || (alt && (keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER))) {
        if (event.key.repeat == 0) SetFullscreen(!fullscreen_);
        break;
      }
      ShowPointer(false);
      // Captured, a keypad key is its own name at once; in play an unbound one waits for its text.
      const std::optional<PhysicalKey> key =
          edge_.Capturing() ? keyTranslator_.PhysicalDown(keysym.sym, keysym.mod)
                            : keyTranslator_.PressedKey(keysym.sym, keysym.mod, edge_.CurrentBindings());
      if (key) TookKey(edge_.Key(key->name, key->key));
      break;
    }
    case SDL_TEXTINPUT:
      for (const PhysicalKey& key : keyTranslator_.PhysicalText(event.text.text)) TookKey(edge_.Key(key.name, key.key));
      break;
    case SDL_MOUSEMOTION:
      if (Clock::now() >= pointerQuietUntil_) ShowPointer(true);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        const bool known = std::any_of(pads_.begin(), pads_.end(), [id](const Pad& pad) { return pad.instance == id; });
        if (known) {
          SDL_GameControllerClose(controller);
        } else {
          pads_.push_back(Pad{controller, id});
        }
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (auto pad = pads_.begin(); pad != pads_.end(); ++pad) {
        if (pad->instance != event.cdevice.which) continue;
        SDL_GameControllerClose(pad->controller);
        edge_.ForgetPad(pad->instance);
        pads_.erase(pad);
        break;
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      for (Pad& pad : pads_) {
        const SDL_JoystickID which = event.type == SDL_CONTROLLERAXISMOTION ? event.caxis.which : event.cbutton.which;
        if (pad.instance != which) continue;
        const auto axis = static_cast<SDL_GameControllerAxis>(event.caxis.axis);
        const auto button = static_cast<SDL_GameControllerButton>(event.cbutton.button);
        if (event.type == SDL_CONTROLLERAXISMOTION) {
          TookKey(edge_.PadAxis(pad.instance, AxisName(axis), event.caxis.value));
        } else if (event.type == SDL_CONTROLLERBUTTONDOWN) {
          TookKey(edge_.PadDown(pad.instance, ButtonName(button)));
        } else {
          TookKey(edge_.PadUp(pad.instance, ButtonName(button)));
        }
      }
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
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          KeepMinimumSize();
          exposed_ = true;
          pointerQuietUntil_ = Clock::now() + kPointerQuiet;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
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
  // The pads' buttons, and pads plugged in or pulled out, become events here.
  if (gamepadsStarted_) SDL_GameControllerUpdate();
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event);
}

void SdlHost::WaitEvents(int timeoutMs) {
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeoutMs) != 0) HandleEvent(event);
  Pump();
}

void SdlHost::ThrowIfQuit() const {
  if (quit_ || StopRequested()) throw QuitRequested{};
}

void SdlHost::PresentIfNeeded() {
  if (minimised_) return;
  const ShownScreen::Changes& changes = shown_.Compare(screen_);
  if (exposed_ || changes.any) Present(exposed_ || changes.all ? nullptr : &changes.rects);
  // The first frame comes first; the gamepads are looked for after it.
  if (!gamepadsStarted_ && presents_ > 0) StartGamepads();
}

const std::uint8_t* SdlHost::PictureIndices() {
  if (screen_.mode == VideoMode::Graphics && screen_.displayOn) {
    ExpandPalette(screen_.dac, frame_->colours);
    return screen_.pixels.data();  // no copy: the graphics screen is the picture
  }
  ComposeFrame(screen_, *frame_);
  return frame_->indices.data();
}

void SdlHost::BuildTable(const SDL_PixelFormat* format) {
  // Only the entries whose colour changed, and all of them for another pixel format: on the
  // title a frame changes 64 of the 256, in play most frames none.
  const bool all = format->format != tableFormat_;
  tableFormat_ = format->format;
  for (std::size_t k = 0; k < 256; ++k) {
    const Rgb& c = frame_->colours[k];
    if (!all && c == tableColours_[k]) continue;
    tableColours_[k] = c;
    table_[k] = SDL_MapRGB(format, c.r, c.g, c.b);
  }
}

void SdlHost::Present(const std::vector<ScreenRect>* parts) {
  if (path_ == PresentPath::Gpu) {
    PresentToTexture(parts);
  } else {
    PresentToSurface(parts);
  }
  shown_.Remember(screen_);
  exposed_ = false;
  ++presents_;
  LogPresent();
}

void SdlHost::PresentToSurface(const std::vector<ScreenRect>* parts) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // remade by SDL when the size changed
  if (surface == nullptr) return;
  if (surface != lastSurface_ || surface->pixels != lastPixels_ || surface->w != lastWidth_ ||
      surface->h != lastHeight_ || exposed_)
    barsDrawn_ = false;
  lastSurface_ = surface;
  lastPixels_ = surface->pixels;
  lastWidth_ = surface->w;
  lastHeight_ = surface->h;
  const Rect r = ScaledFrameRect(surface->w, surface->h);
  const std::uint8_t* indices = PictureIndices();
  const bool drawBars = !barsDrawn_ && !CoversOutput(r, surface->w, surface->h);
  if (surface->format->BytesPerPixel == 4) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    BuildTable(surface->format);
    if (parts != nullptr && barsDrawn_ && WholeScale(r) > 0) {
      // Only what changed: the rest of the surface holds the last frame already.
      SDL_Rect rects[ShownScreen::kMaxRects];
      int count = 0;
      for (const ScreenRect& part : *parts) {
        WriteScaledPart(indices, table_, r, part, surface->pixels, surface->pitch);
        const Rect out = ScaledPart(r, part);
        rects[count++] = SDL_Rect{out.x, out.y, out.w, out.h};
      }
      if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
      SDL_UpdateWindowSurfaceRects(window_, rects, count);
      return;
    }
    if (drawBars) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    WriteScaledFrame(indices, table_, r, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    // A display of another depth: write a 32-bit picture and let SDL convert it.
    SDL_Surface* staging = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (staging == nullptr) return;
    BuildTable(staging->format);
    WriteScaledFrame(indices, table_, Rect{0, 0, r.w, r.h}, staging->pixels, staging->pitch);
    if (drawBars) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect target{r.x, r.y, r.w, r.h};
    SDL_BlitSurface(staging, nullptr, surface, &target);
    SDL_FreeSurface(staging);
  }
  if (barsDrawn_) {
    SDL_Rect picture{r.x, r.y, r.w, r.h};
    SDL_UpdateWindowSurfaceRects(window_, &picture, 1);
  } else {
    SDL_UpdateWindowSurface(window_);
    barsDrawn_ = true;
  }
}

void SdlHost::PresentToTexture(const std::vector<ScreenRect>* parts) {
  const std::uint8_t* indices = PictureIndices();
  BuildTable(textureFormat_);
  const Rect whole{0, 0, kScreenWidth, kScreenHeight};
  if (parts != nullptr) {
    // Only what changed goes up to the texture, from a frame-sized staging copy of it.
    if (staging_.empty()) staging_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    constexpr int kPitch = kScreenWidth * 4;
    for (const ScreenRect& part : *parts) {
      WriteScaledPart(indices, table_, whole, part, staging_.data(), kPitch);
      const SDL_Rect rect{part.x, part.y, part.w, part.h};
      SDL_UpdateTexture(texture_, &rect, &staging_[static_cast<std::size_t>(part.y * kScreenWidth + part.x)], kPitch);
    }
  } else {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
      WriteScaledFrame(indices, table_, whole, pixels, pitch);
      SDL_UnlockTexture(texture_);
    }
  }
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Rect r = ScaledFrameRect(width, height);
  if (!CoversOutput(r, width, height)) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_Rect target{r.x, r.y, r.w, r.h};
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

void SdlHost::LogPresent() const {
  if (presentLogFd_ < 0) return;
  // For benchmarks: when each frame was shown (steady clock, ns) and on which retrace.
  char line[64];
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  const int n = std::snprintf(line, sizeof line, "%lld %llu\n", static_cast<long long>(ns),
                              static_cast<unsigned long long>(retraces_.Count()));
  if (n > 0) {
    ssize_t written;
    do written = write(presentLogFd_, line, static_cast<std::size_t>(n));
    while (written < 0 && errno == EINTR);
  }
}

void SdlHost::LogNote(const std::string& note) const {
  if (presentLogFd_ < 0) return;
  const std::string line = "# " + note + "\n";
  ssize_t written;
  do written = write(presentLogFd_, line.data(), line.size());
  while (written < 0 && errno == EINTR);
}

bool SdlHost::ReadOutput(std::vector<std::uint32_t>& rgb, int& width, int& height) {
  SDL_Surface* surface = nullptr;
  if (path_ == PresentPath::Surface) {
    surface = SDL_ConvertSurfaceFormat(SDL_GetWindowSurface(window_), SDL_PIXELFORMAT_RGB888, 0);
  } else {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (surface != nullptr &&
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, surface->pixels, surface->pitch) != 0) {
      SDL_FreeSurface(surface);
      surface = nullptr;
    }
  }
  if (surface == nullptr) return false;
  width = surface->w;
  height = surface->h;
  rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                             static_cast<std::ptrdiff_t>(y) * surface->pitch);
    for (int x = 0; x < width; ++x) rgb[static_cast<std::size_t>(y * width + x)] = row[x] & 0xFFFFFFu;
  }
  SDL_FreeSurface(surface);
  return true;
}

// A retrace wait shows what changed and returns at once with its sleep owed: the next call
// that reads the time or the keys pays it first. The next retrace wait pays it too, unless
// nothing was shown at it: then no one could tell when it passed, and only the later retrace
// is waited for. A title step loads the half of the palette that stays black, waits, loads
// the half that shows and waits again before it polls the keys: it now wakes once, at the
// second retrace, as a program showing a 30 Hz animation does, and its frame is shown as soon
// as its loads are done. Keys and time are read exactly when they were, on the same retraces,
// and every retrace at which something was shown is still waited for in turn.
void SdlHost::WaitRetrace() {
  if (owedRetrace_ && owedShown_) PayOwedRetrace();
  const Clock::time_point now = Clock::now();
  const Clock::time_point from = owedRetrace_ ? std::max(now, *owedRetrace_) : now;
  const RetraceClock::Retrace retrace = retraces_.Next(std::chrono::duration<double>(from - origin_).count());
  const std::uint64_t before = presents_;
  PresentIfNeeded();
  Pump();
  ThrowIfQuit();
  owedRetrace_ = origin_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(retrace.due));
  owedShown_ = presents_ != before;
}

void SdlHost::PayOwedRetrace() {
  if (!owedRetrace_) return;
  const Clock::time_point due = *owedRetrace_;
  owedRetrace_.reset();
  WaitUntil(due);
}

std::string SdlHost::PollKey() {
  PayOwedRetrace();
  Pump();
  ThrowIfQuit();
  return keys_.Pop();
}

void SdlHost::FlushKeys() {
  PayOwedRetrace();
  Pump();
  ThrowIfQuit();
  keys_.Flush();
}

void SdlHost::WaitForKey() {
  PayOwedRetrace();
  for (bool noted = false;; noted = true) {
    Pump();
    ThrowIfQuit();
    if (!keys_.Empty() || edge_.HasCaptured()) return;
    PresentIfNeeded();
    // Keys typed from here on are the game's: a test may type its next one.
    if (!noted) LogNote("waiting for a key");
    // Blocks until an event comes: a key, the window, a pad, or the stop signal's wake-up.
    // Without that wake-up a signal could come unseen, so then it looks twice a second.
    WaitEvents(!pads_.empty() ? kPadPollMs : stopWaker_ ? -1 : 500);
  }
}

double SdlHost::TimeOfDay() {
  PayOwedRetrace();
  return TimeOfDayNow();
}

void SdlHost::Sleep(double seconds) {
  PayOwedRetrace();
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  WaitUntil(deadline);
}

void SdlHost::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  PresentIfNeeded();
  Pump();
  ThrowIfQuit();
  // One wake-up at the deadline, unless events come first: the queue is read when the wait
  // returns with one, and by the game's next poll otherwise.
  for (int left; (left = MillisecondsUntil(deadline)) > 0;) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, pads_.empty() ? left : std::min(left, kPadPollMs)) != 0) {
      HandleEvent(event);
    } else if (pads_.empty()) {
      continue;
    }
    Pump();
    ThrowIfQuit();
  }
}

}  // namespace korvane::hosts::sdl
