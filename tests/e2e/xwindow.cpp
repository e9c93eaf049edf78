// A helper for the window tests: takes a PNG of an X window, asks a window to close as a
// window manager would, and compares a window shot with a headless screenshot scaled up.
//   xwindow shot WINDOW|root OUT.png
//   xwindow close WINDOW
//   xwindow compare HEADLESS.png WINDOW.png
//   xwindow keys CODES...   presses raw X keycodes through XTEST, each argument a chord such as
//                           "108+39" (held in that order, released in reverse), 150 ms apart;
//                           unlike xdotool it touches no lock or modifier key of its own
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/headless/png_image.h"

namespace {

using korvane::platform::RgbImage;

// Returns 0 once the PNG is written and 2 on each failure it detects, the same code main uses for
// bad arguments.
int Shot(Window window, const char* out) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return 2;
  // The X server refuses this request unless the window is viewable and lies wholly on the screen,
  // so the window must be mapped first.
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return 2;
  RgbImage rgb{attributes.width, attributes.height, {}};
  // Three bytes a pixel, rows without padding; widening before the multiplication keeps the
  // product out of int.
  rgb.rgb.resize(static_cast<std::size_t>(rgb.width) * static_cast<std::size_t>(rgb.height) * 3);
  for (int y = 0; y < rgb.height; ++y) {
    for (int x = 0; x < rgb.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      std::size_t at =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb.width) + static_cast<std::size_t>(x)) * 3;
      // The fixed shifts need a visual with red in bits 16 to 23, green in 8 to 15 and blue in 0
      // to 7: pixel 0x123456 becomes 0x12, 0x34, 0x56.
      rgb.rgb[at] = static_cast<std::uint8_t>((pixel & image->red_mask) >> 16);
      rgb.rgb[at + 1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> 8);
      rgb.rgb[at + 2] = static_cast<std::uint8_t>(pixel & image->blue_mask);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return korvane::platform::WriteRgbPng(out, rgb) ? 0 : 2;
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

// The window shot must be the headless one scaled by a whole factor, centred, on black.
int Compare(const char* headlessPath, const char* windowPath) {
  RgbImage headless, window;
  for (auto [path, image] : {std::pair{headlessPath, &headless}, std::pair{windowPath, &window}}) {
    if (korvane::platform::FileResult read = korvane::platform::ReadPngRgb(path, *image); !read) {
      std::fprintf(stderr, "xwindow: %s: %s\n", path, read.cause.c_str());
      return 2;
    }
  }
  // The tighter axis decides: a 320x200 shot in a 1000x700 window gives min(3, 3) = 3, with
  // margins of (1000 - 960) / 2 = 20 and (700 - 600) / 2 = 50.
  int scale = std::min(window.width / headless.width, window.height / headless.height);
  // A window smaller than the headless shot counts as a mismatch; leaving here also keeps a zero
  // scale out of the divisions below.
  if (scale < 1) return 1;
  int left = (window.width - headless.width * scale) / 2, top = (window.height - headless.height * scale) / 2;
  long differing = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      int hx = (x - left) / scale, hy = (y - top) / scale;
      // Testing x and y against the margins is needed because division rounds towards zero: with
      // left 20 and scale 3, x = 19 gives hx = 0, which would pass for the first column.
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
      // Adds one for a pixel however many of its channels differ; there is no tolerance.
      differing += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
    }
  }
  std::printf("scale %d, %ld pixels differ\n", scale, differing);
  return differing == 0 ? 0 : 1;
}

// Each chord is parsed in full before its first press, so a bad one leaves no key held down.
// Chords before it have already been sent.
int Keys(int count, char** chords) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  for (int i = 0; i < count; ++i) {
    std::vector<unsigned> codes;
    for (const char* p = chords[i]; *p != '\0';) {
      char* end = nullptr;
      const unsigned long code = std::strtoul(p, &end, 10);
      // No digits, or a number outside the X keycode range of 8 to 255, refuses the chord. In
      // "108x" the first pass takes 108 and the next stops at the x.
      if (end == p || code < 8 || code > 255) {
        std::fprintf(stderr, "xwindow: bad keycode chord '%s'\n", chords[i]);
        XCloseDisplay(display);
        return 2;
      }
      codes.push_back(static_cast<unsigned>(code));
      p = *end == '+' ? end + 1 : end;
    }
    // The last argument is a delay in milliseconds; CurrentTime is 0, so events go out without
    // one. For "108+39" the order is 108 down, 39 down, 39 up, 108 up.
    for (unsigned code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
      XTestFakeKeyEvent(display, *code, False, CurrentTime);
    // Waits until the server has handled the events, so the pause starts after them and not while
    // they are still queued.
    XSync(display, False);
    ::usleep(150'000);
  }
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  // This has to precede the general shot case, where strtoul would turn "root" into window 0.
  if (verb == "shot" && argc == 4 && std::string(argv[2]) == "root") {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 2;
    const Window root = DefaultRootWindow(display);
    // The root window's id belongs to the server, not to this connection, so Shot can use it over
    // its own.
    XCloseDisplay(display);
    return Shot(root, argv[3]);
  }
  // Base 0 accepts both decimal ids and hexadecimal ones with a 0x prefix.
  if (verb == "shot" && argc == 4) return Shot(std::strtoul(argv[2], nullptr, 0), argv[3]);
  if (verb == "close" && argc == 3) return Close(std::strtoul(argv[2], nullptr, 0));
  if (verb == "compare" && argc == 4) return Compare(argv[2], argv[3]);
  if (verb == "keys" && argc >= 3) return Keys(argc - 2, argv + 2);
  std::fprintf(stderr,
               "usage: xwindow shot WINDOW|root OUT.png | close WINDOW | compare HEADLESS.png WINDOW.png | keys "
               "CODE[+CODE...]...\n");
  return 2;
}
