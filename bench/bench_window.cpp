// Whole-process figures of the window host under a real X display (bench/run starts Xvfb):
//   the title screen's 128-step transition against 256/60 s;
//   key-to-present latency, from a key event put in SDL's queue to the return of the present
//   that shows the moved piece, p50 and p99 over 500 keys, against one bare present.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "display/board_draw.h"
#include "game/play.h"
#include "platform/kit.h"
#include "platform/sdl/sdl_host.h"
#include "save/file_system.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main() {
  platform::Screen screen;
  std::string error;
  auto host = platform::SdlHost::Open(screen, platform::WindowOptions{1, platform::WindowStart::Windowed}, error);
  if (!host) {
    std::fprintf(stderr, "korvane_bench_window: %s\n", error.c_str());
    return 1;
  }
  platform::Kit kit(screen, *host);
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();

  // The title's transition: 128 blend steps, two retraces each.
  platform::Palette black{}, blue{};
  for (std::size_t i = 0; i < 64; ++i) blue[3 * i + 2] = static_cast<std::uint8_t>(i);
  kit.KitWritePalette(black, 0, 255);
  auto start = Clock::now();
  for (int k = 1; k <= 255; k += 2) kit.KitBlendPalette(black, blue, 0, 255, k);
  double transition = Seconds(start, Clock::now());
  std::printf("%-44s %10.3f s   reference 256/60 = %.3f s   ratio %.3f\n", "title transition (128 steps)", transition,
              256.0 / 60.0, transition / (256.0 / 60.0));

  // Key-to-present latency through the game's own key handling and drawing.
  platform::Random random(1);
  game::Context context{kit, *host, random, save::RealFileSystem()};
  game::Game game;
  game.display.backgroundMode = 1;
  display::InitDisplay(game.display, game.paletteBuffer, kit);
  game::Play play(game, context);
  host->PresentIfNeeded();
  std::vector<double> latencies, bare;
  for (int i = 0; i < 500; ++i) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = i % 2 ? SDLK_LEFT : SDLK_RIGHT;
    host->FlushKeys();  // as the key loop does before it waits
    auto t0 = Clock::now();
    SDL_PushEvent(&event);
    host->WaitForKey();
    play.TakeKey(host->PollKey());
    host->PresentIfNeeded();
    latencies.push_back(Seconds(t0, Clock::now()));

    ++screen.revision;  // the reference: one present of an unchanged picture
    auto t1 = Clock::now();
    host->PresentIfNeeded();
    bare.push_back(Seconds(t1, Clock::now()));
  }
  double p50 = Percentile(latencies, 0.5), p99 = Percentile(latencies, 0.99), ref = Percentile(bare, 0.5);
  std::printf("%-44s %8.3f ms p50 %8.3f ms p99   reference bare present p50 %.3f ms   ratio p50 %.2f\n",
              "key to present (500 keys)", p50 * 1e3, p99 * 1e3, ref * 1e3, ref > 0 ? p50 / ref : 0.0);
  return 0;
}
