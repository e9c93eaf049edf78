// A helper for the window tests: takes a PNG of an X window, asks a window to close as a
// window manager would, and compares a window shot with a headless screenshot scaled up.
//   xwindow shot WINDOW|root OUT.png
//   xwindow close WINDOW
//   xwindow compare HEADLESS.png WINDOW.png
//   xwindow keys [--log LOG] CODES...
//                           presses raw X keycodes through XTEST, each argument a chord such as
//                           "108+39" (held in that order, released in reverse); unlike xdotool
//                           it touches no lock or modifier key of its own
//   xwindow type --log LOG KEYS...
//                           the same with key names, each a chord such as "Down", "alt+h" or
//                           "ctrl+Left" (modifiers alt, ctrl, shift)
//   xwindow wait-shot WINDOW|root HEADLESS.png OUT.png SECONDS
//                           takes shots until one is the headless screenshot scaled and centred
//                           (as compare), for at most SECONDS; OUT.png is the last shot
// With --log LOG, the game's present log (KORVANE_PRESENT_FD): after each chord it waits until
// the game notes "waiting for a key" once more, so no key comes while the game is busy and is
// thrown away; KORVANE_E2E_BOUND seconds at most (30 by default). A chord that starts with "!"
// is one the game never takes as a key (a lock key, a key that ends the game): not waited for.
// Without --log, chords are 150 ms apart.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/headless/png_image.h"

namespace {

using korvane::hosts::headless::RgbImage;

// The window's pixels as the X server holds them; false when the window is gone.
bool Grab(Display* display, Window window, RgbImage& rgb) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  rgb = RgbImage{attributes.width, attributes.height, {}};
  rgb.rgb.resize(static_cast<std::size_t>(rgb.width) * static_cast<std::size_t>(rgb.height) * 3);
  for (int y = 0; y < rgb.height; ++y) {
    for (int x = 0; x < rgb.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      std::size_t at =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb.width) + static_cast<std::size_t>(x)) * 3;
      rgb.rgb[at] = static_cast<std::uint8_t>((pixel & image->red_mask) >> 16);
      rgb.rgb[at + 1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> 8);
      rgb.rgb[at + 2] = static_cast<std::uint8_t>(pixel & image->blue_mask);
    }
  }
  XDestroyImage(image);
  return true;
}

// Errors on a window that went away are the answer "gone", not a reason to end.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

Window WindowNamed(Display* display, const char* name) {
  if (std::strcmp(name, "root") == 0) return DefaultRootWindow(display);
  return static_cast<Window>(std::strtoul(name, nullptr, 0));
}

int Shot(const char* name, const char* out) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XSetErrorHandler(IgnoreErrors);
  RgbImage rgb;
  const bool grabbed = Grab(display, WindowNamed(display, name), rgb);
  XCloseDisplay(display);
  return grabbed && korvane::hosts::headless::WriteRgbPng(out, rgb) ? 0 : 2;
}

// Sends the WM_DELETE_WINDOW message, which leaves the closing to the window's own program. A
// result of 0 means the request was sent, not that the window has gone.
int Close(Window window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", True);
  // Format 32 makes Xlib take the payload from data.l, so the atom and the time must be stored
  // there.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return 0;
}

// How many pixels of the window shot are not the headless one scaled by the largest whole
// factor, centred, on black (-1: the window is smaller than the picture).
long Differing(const RgbImage& headless, const RgbImage& window, int& scale) {
  scale = std::min(window.width / headless.width, window.height / headless.height);
  if (scale < 1) return 1;
  int left = (window.width - headless.width * scale) / 2, top = (window.height - headless.height * scale) / 2;
  long differing = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      int hx = (x - left) / scale, hy = (y - top) / scale;
      bool inside = x >= left && y >= top && hx < headless.width && hy < headless.height;
      const std::uint8_t* got = &window.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(window.width) +
                                             static_cast<std::size_t>(x)) *
                                            3];
      std::uint8_t black[3] = {0, 0, 0};
      const std::uint8_t* want =
          inside ? &headless.rgb[(static_cast<std::size_t>(hy) * static_cast<std::size_t>(headless.width) +
                                  static_cast<std::size_t>(hx)) *
                                 3]
                 : black;
      differing += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
    }
  }
  return differing;
}

bool ReadPng(const char* path, RgbImage& image) {
  if (korvane::platform::FileResult read = korvane::hosts::headless::ReadPngRgb(path, image); !read) {
    std::fprintf(stderr, "xwindow: %s: %s\n", path, read.cause.c_str());
    return false;
  }
  return true;
}

// The window shot must be the headless one scaled by a whole factor, centred, on black.
int Compare(const char* headlessPath, const char* windowPath) {
  RgbImage headless, window;
  if (!ReadPng(headlessPath, headless) || !ReadPng(windowPath, window)) return 2;
  int scale = 0;
  const long differing = Differing(headless, window, scale);
  if (differing < 0) {
    std::printf("the window (%dx%d) is smaller than the picture\n", window.width, window.height);
    return 1;
  }
  std::printf("scale %d, %ld pixels differ\n", scale, differing);
  return differing == 0 ? 0 : 1;
}

double Bound() {
  const char* bound = std::getenv("KORVANE_E2E_BOUND");
  const double seconds = bound != nullptr ? std::atof(bound) : 0;
  return seconds > 0 ? seconds : 30;
}

using Steady = std::chrono::steady_clock;

Steady::time_point Deadline(double seconds) {
  return Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
}

int WaitShot(const char* name, const char* headlessPath, const char* out, double seconds) {
  RgbImage headless;
  if (!ReadPng(headlessPath, headless)) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XSetErrorHandler(IgnoreErrors);
  const Window window = WindowNamed(display, name);
  const Steady::time_point deadline = Deadline(seconds);
  RgbImage shot;
  long differing = -1;
  int scale = 0;
  bool grabbed = false;
  do {
    if (grabbed) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    grabbed = Grab(display, window, shot);
    differing = grabbed ? Differing(headless, shot, scale) : -1;
  } while (differing != 0 && Steady::now() < deadline);
  XCloseDisplay(display);
  if (grabbed) korvane::hosts::headless::WriteRgbPng(out, shot);
  if (!grabbed) {
    std::printf("window %s is gone\n", name);
  } else if (differing < 0) {
    std::printf("the window (%dx%d) stayed smaller than the picture for %g s\n", shot.width, shot.height, seconds);
  } else if (differing > 0) {
    std::printf("after %g s, scale %d, %ld pixels differ\n", seconds, scale, differing);
  } else {
    std::printf("scale %d, 0 pixels differ\n", scale);
  }
  return differing == 0 ? 0 : 1;
}

// The present log's notes that the game waits for a key.
long WaitNotes(const char* log) {
  std::ifstream in(log);
  long count = 0;
  for (std::string line; std::getline(in, line);) count += line == "# waiting for a key";
  return count;
}

// One chord's keycodes, or empty when the chord is not understood.
std::vector<unsigned> Codes(Display* display, const char* chord, bool named) {
  std::vector<unsigned> codes;
  std::string text = chord;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('+', start);
    if (end == std::string::npos || (named && end == start)) end = text.size();
    const std::string part = text.substr(start, end - start);
    unsigned code = 0;
    if (named) {
      std::string name = part == "alt" ? "Alt_L" : part == "ctrl" ? "Control_L" : part == "shift" ? "Shift_L" : part;
      const KeySym sym = XStringToKeysym(name.c_str());
      code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    } else {
      char* stop = nullptr;
      const unsigned long number = std::strtoul(part.c_str(), &stop, 10);
      code = stop != part.c_str() && *stop == '\0' && number >= 8 && number <= 255 ? static_cast<unsigned>(number) : 0;
    }
    if (code == 0) return {};
    codes.push_back(code);
    start = end + 1;
  }
  return codes;
}

int Keys(int count, char** chords, bool named) {
  const char* log = nullptr;
  if (count >= 2 && std::strcmp(chords[0], "--log") == 0) {
    log = chords[1];
    chords += 2;
    count -= 2;
  }
  if (named && log == nullptr) {
    std::fprintf(stderr, "xwindow: type needs --log LOG\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  for (int i = 0; i < count; ++i) {
    // "!" first: a chord the game never takes as a key (a lock key, one that ends the game),
    // so nothing to wait for after it.
    const bool noWait = chords[i][0] == '!';
    const std::vector<unsigned> codes = Codes(display, chords[i] + (noWait ? 1 : 0), named);
    if (codes.empty()) {
      std::fprintf(stderr, "xwindow: bad key chord '%s'\n", chords[i]);
      XCloseDisplay(display);
      return 2;
    }
    const long before = log != nullptr ? WaitNotes(log) : 0;
    for (unsigned code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
      XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XSync(display, False);
    if (noWait) continue;
    if (log == nullptr) {
      ::usleep(150'000);
      continue;
    }
    const double bound = Bound();
    const Steady::time_point deadline = Deadline(bound);
    while (WaitNotes(log) <= before) {
      if (Steady::now() >= deadline) {
        std::fprintf(stderr, "xwindow: %g s after '%s' (key %d of %d), the game still did not wait for a key again\n",
                     bound, chords[i], i + 1, count);
        XCloseDisplay(display);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "shot" && argc == 4) return Shot(argv[2], argv[3]);
  if (verb == "wait-shot" && argc == 6) return WaitShot(argv[2], argv[3], argv[4], std::atof(argv[5]));
  if (verb == "close" && argc == 3) return Close(std::strtoul(argv[2], nullptr, 0));
  if (verb == "compare" && argc == 4) return Compare(argv[2], argv[3]);
  if (verb == "keys" && argc >= 3) return Keys(argc - 2, argv + 2, false);
  if (verb == "type" && argc >= 3) return Keys(argc - 2, argv + 2, true);
  std::fprintf(stderr,
               "usage: xwindow shot WINDOW|root OUT.png | wait-shot WINDOW|root HEADLESS.png OUT.png SECONDS | close "
               "WINDOW | compare HEADLESS.png WINDOW.png | keys [--log LOG] CODE[+CODE...]... | type --log LOG "
               "KEY[+KEY...]...\n");
  return 2;
}
