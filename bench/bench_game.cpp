// Google Benchmark figures for the drawing and the rules, each beside a reference run here:
//   present: colour lookup and scaling of one frame at 1x and 2x vs a plain copy of as many pixels
//   RedrawBoard with force on a full board vs one fill of the board's square
//   FindMatches on a full board of one colour (pauses out) vs a full board without a triple
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "display/board_draw.h"
#include "game/game.h"
#include "game/rules.h"
#include "hosts/headless/headless_host.h"
#include "hosts/sdl/window_geometry.h"
#include "platform/frame.h"

namespace {

using namespace korvane;

struct Bench {
  Bench() {
    game.display.backgroundMode = 1;
    display::InitDisplay(game.display, game.paletteBuffer, kit);
  }
  platform::Screen screen;
  platform::HeadlessHost host{{}, 0.0};
  platform::Kit kit{screen, host};
  game::Game game;
};

// Draws like the real screen, without the flash pauses.
class NoPauseView final : public game::BoardView {
 public:
  NoPauseView(platform::Kit& kit, const display::Settings& settings) : kit_(kit), settings_(settings) {}
  void DrawCell(game::CellValue value, int row, int col) override {
    display::DrawCell(kit_, settings_, value, row, col);
  }
  void Pause() override {}

 private:
  platform::Kit& kit_;
  const display::Settings& settings_;
};

void FillBoard(game::Board& board, bool oneColour) {
  for (int r = 1; r <= game::kBoardSize; ++r) {
    for (int c = 1; c <= game::kBoardSize; ++c) {
      // 1 2 / 3 4 in a 2x2 tile repeats no value three in any line.
      board(r, c) = static_cast<game::CellValue>(oneColour ? 5 : 1 + (r % 2) * 2 + c % 2);
    }
  }
}

// One frame through the colour table into 32-bit rows, at 1x and 2x, as the window-surface
// present writes it, against a plain copy of the same number of 32-bit pixels.
void Present(benchmark::State& state) {
  Bench b;
  display::RedrawBoard(b.kit, b.game.display, b.game.board, display::Force::On);
  const int scale = static_cast<int>(state.range(0));
  std::vector<std::uint32_t> out(static_cast<std::size_t>(640 * scale) * static_cast<std::size_t>(480 * scale));
  std::uint32_t table[256];
  for (auto _ : state) {
    for (std::uint32_t k = 0; k < 256; ++k) {
      table[k] = std::uint32_t{b.screen.dac[3 * k]} << 16 | std::uint32_t{b.screen.dac[3 * k + 1]} << 8 |
                 b.screen.dac[3 * k + 2];
    }
    platform::WriteScaledFrame(b.screen.pixels.data(), table, platform::Rect{0, 0, 640 * scale, 480 * scale},
                               out.data(), 640 * scale * 4);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(Present)->Arg(1)->Arg(2);

void PresentReferenceCopy(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const std::size_t n = static_cast<std::size_t>(640 * scale) * static_cast<std::size_t>(480 * scale);
  std::vector<std::uint32_t> in(n, 0xFF804020u), out(n);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), n * 4);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(PresentReferenceCopy)->Arg(1)->Arg(2);

void RedrawBoardFull(benchmark::State& state) {
  Bench b;
  FillBoard(b.game.board, false);
  for (auto _ : state) {
    display::RedrawBoard(b.kit, b.game.display, b.game.board, display::Force::On);
    benchmark::DoNotOptimize(b.screen.pixels.data());
  }
}
BENCHMARK(RedrawBoardFull);

void RedrawBoardReferenceFill(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.kit.KitFillBox(platform::DrawMode::Set, 255, 0, 0, 479, 479);
    benchmark::DoNotOptimize(b.screen.pixels.data());
  }
}
BENCHMARK(RedrawBoardReferenceFill);

void FindMatchesOneColour(benchmark::State& state) {
  Bench b;
  FillBoard(b.game.board, true);
  NoPauseView view(b.kit, b.game.display);
  for (auto _ : state) {
    b.game.dropMatchCount = 0;
    benchmark::DoNotOptimize(game::FindMatches(b.game, view));
  }
}
BENCHMARK(FindMatchesOneColour);

void FindMatchesReferenceNoTriple(benchmark::State& state) {
  Bench b;
  FillBoard(b.game.board, false);
  NoPauseView view(b.kit, b.game.display);
  for (auto _ : state) benchmark::DoNotOptimize(game::FindMatches(b.game, view));
}
BENCHMARK(FindMatchesReferenceNoTriple);

// Keeps each run's time so the ratios can be printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* pairs[][3] = {
      {"Present/1", "PresentReferenceCopy/1", "present 1x: lookup vs plain copy"},
      {"Present/2", "PresentReferenceCopy/2", "present 2x: lookup + scale vs plain copy"},
      {"RedrawBoardFull", "RedrawBoardReferenceFill", "RedrawBoard full vs one fill"},
      {"FindMatchesOneColour", "FindMatchesReferenceNoTriple", "FindMatches one colour vs no triple"},
  };
  std::printf("\n%-40s %14s %14s %8s\n", "figure", "time", "reference", "ratio");
  for (auto& pair : pairs) {
    double a = reporter.nanoseconds[pair[0]], b = reporter.nanoseconds[pair[1]];
    std::printf("%-40s %11.1f us %11.1f us %8.2f\n", pair[2], a / 1e3, b / 1e3, b > 0 ? a / b : 0.0);
  }
  return 0;
}
