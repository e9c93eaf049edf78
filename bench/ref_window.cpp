// The floor the window benchmarks measure Korvane against: the least a program can do to show
// Korvane's frames in an SDL window. The same pictures as the game, on the same schedule:
//   title: the two discs and the two lines of text drawn once, then one new palette every
//          second retrace (a blend step of 2/256 from black to blue, then blue -> red ->
//          green -> blue ...), each one presented at once;
//   after the first key: a piece of three 24-pixel cells that moves a column on each key,
//   presented at once.
// Each present writes the whole 640x480 picture of palette indices through a 256-entry table
// of the surface's own 32-bit pixels straight into the window surface (X shared-memory
// images, no renderer), as the game's surface path does. With --rects a key's present writes
// and hands to X only the two columns of cells the key changed (SDL_UpdateWindowSurfaceRects),
// the least any program can present for that key.
//
// To stay the floor, this program must never do more than that:
//   - never wake up without presenting a frame (no timer between frames, no polling timeout:
//     the key wait blocks in SDL_WaitEvent, the title sleeps until the next frame is due);
//   - never build its colour table except when the palette changes, and never through
//     SDL_MapRGB (the surface's masks are read once);
//   - never scale at 1x (the 1x write is one lookup per pixel) nor through a loop whose
//     multiple is unknown at compile time;
//   - never present a frame that did not change, nor draw a picture twice.
// Anything the game does beyond this is its own cost, and the benchmarks should show it.
//
// With KORVANE_PRESENT_FD set it writes "<steady ns> <frame>" there after each present, as
// the game does, so the benchmarks can check their own count against the program's word.
// usage: korvane_bench_reference [--scale N] [--rects]   (N from 1 to 4)
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "display/title.h"
#include "platform/frame.h"
#include "platform/kit.h"

namespace {

using korvane::platform::kScreenHeight;
using korvane::platform::kScreenWidth;
using Clock = std::chrono::steady_clock;

int logFd = -1;

void LogPresent(unsigned long long frame) {
  if (logFd < 0) return;
  char line[64];
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  const int n = std::snprintf(line, sizeof line, "%lld %llu\n", static_cast<long long>(ns), frame);
  if (n > 0 && write(logFd, line, static_cast<std::size_t>(n)) < 0) logFd = -1;
}

// Each source pixel repeated kScale times across and down; kScale is known at compile time.
template <int kScale>
void Write(const std::uint8_t* indices, const std::uint32_t* table, std::uint8_t* pixels, int pitch) {
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* in = indices + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
    auto* first = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * kScale * pitch);
    if constexpr (kScale == 1) {
      for (int x = 0; x < kScreenWidth; ++x) first[x] = table[in[x]];
    } else {
      std::uint32_t* out = first;
      for (int x = 0; x < kScreenWidth; ++x, out += kScale) {
        for (int k = 0; k < kScale; ++k) out[k] = table[in[x]];
      }
      for (int k = 1; k < kScale; ++k) {
        std::memcpy(pixels + (static_cast<std::ptrdiff_t>(y) * kScale + k) * pitch, first,
                    static_cast<std::size_t>(kScreenWidth) * kScale * 4);
      }
    }
  }
}

struct Window {
  SDL_Window* window = nullptr;
  int scale = 1;
  std::uint32_t table[256] = {};
  int rShift = 16, gShift = 8, bShift = 0;

  void SetColour(int k, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    table[k] = static_cast<std::uint32_t>(r) << rShift | static_cast<std::uint32_t>(g) << gShift |
               static_cast<std::uint32_t>(b) << bShift;
  }

  // Only the rectangle x, y, w, h of the picture: written scaled, and handed to X alone.
  void PresentRects(const std::uint8_t* indices, const SDL_Rect* parts, int count) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    SDL_Rect out[4];
    for (int i = 0; i < count; ++i) {
      const SDL_Rect& p = parts[i];
      for (int y = p.y; y < p.y + p.h; ++y) {
        const std::uint8_t* in = indices + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
        auto* first = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                       static_cast<std::ptrdiff_t>(y) * scale * surface->pitch) +
                      static_cast<std::ptrdiff_t>(p.x) * scale;
        std::uint32_t* o = first;
        for (int x = p.x; x < p.x + p.w; ++x) {
          for (int k = 0; k < scale; ++k) *o++ = table[in[x]];
        }
        for (int k = 1; k < scale; ++k) {
          std::memcpy(reinterpret_cast<std::uint8_t*>(first) + static_cast<std::ptrdiff_t>(k) * surface->pitch, first,
                      static_cast<std::size_t>(p.w) * static_cast<std::size_t>(scale) * 4);
        }
      }
      out[i] = SDL_Rect{p.x * scale, p.y * scale, p.w * scale, p.h * scale};
    }
    SDL_UpdateWindowSurfaceRects(window, out, count);
  }

  void Present(const std::uint8_t* indices) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    switch (scale) {
      case 1:
        Write<1>(indices, table, pixels, surface->pitch);
        break;
      case 2:
        Write<2>(indices, table, pixels, surface->pitch);
        break;
      case 3:
        Write<3>(indices, table, pixels, surface->pitch);
        break;
      default:
        Write<4>(indices, table, pixels, surface->pitch);
        break;
    }
    SDL_UpdateWindowSurface(window);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int scale = 1;
  bool rects = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--rects") == 0) {
      rects = true;
    } else {
      return 2;
    }
  }
  if (scale < 1 || scale > 4) return 2;
  if (const char* fd = std::getenv("KORVANE_PRESENT_FD")) logFd = std::atoi(fd);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  Window w;
  w.scale = scale;
  w.window = SDL_CreateWindow("Reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                              kScreenHeight * scale, 0);
  SDL_Surface* surface = w.window != nullptr ? SDL_GetWindowSurface(w.window) : nullptr;
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return 1;
  w.rShift = surface->format->Rshift;
  w.gShift = surface->format->Gshift;
  w.bShift = surface->format->Bshift;

  // The title's picture, drawn as the game draws it.
  using korvane::platform::DrawMode;
  korvane::platform::Screen screen;
  struct NoRetrace final : korvane::platform::RetraceSource {
    void WaitRetrace() override {}
  } noRetrace;
  korvane::platform::Kit kit(screen, noRetrace);
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  for (int r = 126; r >= 1; --r) {
    const korvane::display::DiscStep disc = korvane::display::TitleDisc(r);
    kit.KitDrawCircle(DrawMode::Set, disc.colour, 130, 130, disc.radius);
    kit.KitDrawCircle(DrawMode::Set, disc.colour, 510, 350, disc.radius);
  }
  kit.KitDrawText(DrawMode::Xor, 255, 0, korvane::display::kCaption, 100, 125);
  kit.KitDrawText(DrawMode::Xor, 255, 0, korvane::display::kCreditLine, 460, 345);
  const std::uint8_t* indices = screen.pixels.data();

  // Colours 0..63 are level i in one channel of each palette (black, blue, red, green); the
  // rest stay black, so only those 64 entries ever change.
  const int channel[4] = {-1, 2, 0, 1};
  const int order[] = {0, 1, 2, 3, 1};
  unsigned long long frame = 0;
  w.Present(indices);  // the first frame is black, as the game's is
  LogPresent(++frame);
  const auto epoch = Clock::now();
  for (unsigned long long step = 0;; ++step) {
    // Steps k = 1, 3, ..., 255 of each transition, one every second retrace.
    const unsigned long long transition = step / 128;
    const int k = static_cast<int>(1 + 2 * (step % 128));
    const int from = order[transition == 0 ? 0 : 1 + (transition - 1) % 3];
    const int to = order[transition == 0 ? 1 : 2 + (transition - 1) % 3];
    for (int i = 0; i < 64; ++i) {
      int level[3] = {0, 0, 0};
      for (int c = 0; c < 3; ++c) {
        const int a = channel[from] == c ? i : 0, b = channel[to] == c ? i : 0;
        level[c] = korvane::platform::BlendComponent(a, b, k);
      }
      using korvane::platform::DacTo8;
      w.SetColour(i, DacTo8(static_cast<std::uint8_t>(level[0])), DacTo8(static_cast<std::uint8_t>(level[1])),
                  DacTo8(static_cast<std::uint8_t>(level[2])));
    }
    std::this_thread::sleep_until(epoch + std::chrono::microseconds(33333 * static_cast<long long>(step + 1)));
    w.Present(indices);
    LogPresent(++frame);
    bool key = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) return 0;
      key = key || event.type == SDL_KEYDOWN;
    }
    if (key) break;
  }

  // Play: a piece of three 24-pixel cells on black that moves one column on each key.
  std::vector<std::uint8_t> board(static_cast<std::size_t>(kScreenWidth * kScreenHeight), 0);
  w.SetColour(1, 255, 0, 0);
  w.SetColour(0, 0, 0, 0);
  int column = 10, shown = -1;
  for (;;) {
    std::fill(board.begin(), board.end(), std::uint8_t{0});
    for (int y = 0; y < 72; ++y) std::memset(&board[static_cast<std::size_t>(y * kScreenWidth + column * 24)], 1, 24);
    if (rects && shown >= 0) {
      const SDL_Rect parts[2] = {{shown * 24, 0, 24, 72}, {column * 24, 0, 24, 72}};
      w.PresentRects(board.data(), parts, 2);
    } else {
      w.Present(board.data());
    }
    shown = column;
    LogPresent(++frame);
    SDL_Event event;
    bool moved = false;
    while (!moved && SDL_WaitEvent(&event) != 0) {
      if (event.type == SDL_QUIT) return 0;
      if (event.type == SDL_KEYDOWN) {
        const SDL_Keycode sym = event.key.keysym.sym;
        if (sym == SDLK_ESCAPE) return 0;
        if (sym != SDLK_LEFT && sym != SDLK_RIGHT) continue;  // as the game, other keys show nothing
        const int next = std::clamp(column + (sym == SDLK_LEFT ? -1 : 1), 0, 25);
        moved = next != column;
        column = next;
      }
    }
  }
}
