// The benchmarks' reference: the least a program must do to show Korvane's frames. A 640x480
// picture of palette indices goes through a 256-entry colour table, scaled by a whole
// multiple, straight into the window surface (X shared-memory images, no renderer).
//   title: two discs of colours 0..62 under a palette that blends black -> blue -> red ->
//          green -> blue ..., one new frame every 1/60 s, each one presented;
//   after the first key: a block that moves on each key, presented at once.
// With KORVANE_PRESENT_FD set it writes "<steady ns> <frame>" there after each present, as
// the game does, so bench/run reads both the same way.
// usage: korvane_bench_reference [--scale N]
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
using Clock = std::chrono::steady_clock;

int logFd = -1;

void LogPresent(unsigned long long frame) {
  if (logFd < 0) return;
  char line[64];
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  const int n = std::snprintf(line, sizeof line, "%lld %llu\n", static_cast<long long>(ns), frame);
  if (n > 0 && write(logFd, line, static_cast<std::size_t>(n)) < 0) logFd = -1;
}

void Present(SDL_Window* window, const std::vector<std::uint8_t>& indices, const std::uint8_t (&rgb)[256][3],
             int scale) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  std::uint32_t table[256];
  for (int k = 0; k < 256; ++k) table[k] = SDL_MapRGB(surface->format, rgb[k][0], rgb[k][1], rgb[k][2]);
  auto* base = static_cast<std::uint8_t*>(surface->pixels);
  for (int y = 0; y < kHeight; ++y) {
    auto* first = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y * scale) * surface->pitch);
    std::uint32_t* out = first;
    const std::uint8_t* in = &indices[static_cast<std::size_t>(y * kWidth)];
    for (int x = 0; x < kWidth; ++x) {
      for (int k = 0; k < scale; ++k) *out++ = table[in[x]];
    }
    for (int k = 1; k < scale; ++k) {
      std::memcpy(base + static_cast<std::ptrdiff_t>(y * scale + k) * surface->pitch, first,
                  static_cast<std::size_t>(kWidth * scale) * 4);
    }
  }
  SDL_UpdateWindowSurface(window);
}

}  // namespace

int main(int argc, char** argv) {
  int scale = 1;
  if (argc == 3 && std::strcmp(argv[1], "--scale") == 0) scale = std::atoi(argv[2]);
  if (scale < 1 || scale > 8) return 2;
  if (const char* fd = std::getenv("KORVANE_PRESENT_FD")) logFd = std::atoi(fd);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("Reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale, kHeight * scale, 0);
  if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) return 1;

  std::vector<std::uint8_t> indices(static_cast<std::size_t>(kWidth * kHeight), 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (auto [cx, cy] : {std::pair{130, 130}, {510, 350}}) {
        const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d2 < 189 * 189)
          indices[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(d2 * 63 / (189 * 189));
      }
    }
  }
  // The title's palettes: colour i of 0..63 at level i in one channel.
  std::uint8_t ramps[4][256][3] = {};
  const int channel[4] = {-1, 2, 0, 1};  // black, blue, red, green
  for (int p = 1; p < 4; ++p) {
    for (int i = 0; i < 64; ++i) ramps[p][i][channel[p]] = static_cast<std::uint8_t>(i * 255 / 63);
  }
  const int order[] = {0, 1, 2, 3, 1};

  std::uint8_t rgb[256][3] = {};
  unsigned long long frame = 0;
  bool title = true;
  auto due = Clock::now();
  while (title) {
    // One frame a retrace: step k of 256 in the blend from one palette to the next.
    const unsigned long long transition = frame / 256, k = frame % 256;
    const auto& a = ramps[order[transition == 0 ? 0 : 1 + (transition - 1) % 3]];
    const auto& b = ramps[order[transition == 0 ? 1 : 2 + (transition - 1) % 3]];
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) rgb[i][c] = static_cast<std::uint8_t>((a[i][c] * (256 - k) + b[i][c] * k) / 256);
    }
    Present(window, indices, rgb, scale);
    LogPresent(++frame);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) return 0;
      if (event.type == SDL_KEYDOWN) title = false;
    }
    due += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(due);
  }

  // Play: a 24-pixel block that moves one step on each key.
  std::memset(rgb, 0, sizeof rgb);
  rgb[1][0] = 255;
  int column = 10;
  for (;;) {
    std::fill(indices.begin(), indices.end(), std::uint8_t{0});
    for (int y = 200; y < 224; ++y) std::memset(&indices[static_cast<std::size_t>(y * kWidth + column * 24)], 1, 24);
    Present(window, indices, rgb, scale);
    LogPresent(++frame);
    SDL_Event event;
    bool moved = false;
    while (!moved && SDL_WaitEvent(&event) != 0) {
      if (event.type == SDL_QUIT) return 0;
      if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_ESCAPE) return 0;
        column += event.key.keysym.sym == SDLK_LEFT ? -1 : 1;
        column = column < 0 ? 0 : column > 25 ? 25 : column;
        moved = true;
      }
    }
  }
}
