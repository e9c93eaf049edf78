// Google Benchmark figures for the drawing and the rules, each beside a reference run here:
//   present: colour lookup and scaling of one frame at 1x and 2x vs a plain copy of as many pixels
//   RedrawBoard with force on a full board vs memset of the board's square
//   the F1/F2 repaint of a full board vs memset of the bytes it writes (the cache's bandwidth)
//   FindMatches on a full board of one colour (pauses out) vs a full board without a triple
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "display/board_draw.h"
#include "game/game.h"
#include "game/play.h"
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
  hosts::headless::HeadlessHost host{{}, 0.0};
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
    hosts::sdl::WriteScaledFrame(b.screen.pixels.data(), table, hosts::sdl::Rect{0, 0, 640 * scale, 480 * scale},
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

// The floor of drawing n bytes: memset of them at once, into memory that stays in the cache.
void ReferenceMemset(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
  std::uint8_t colour = 0;
  for (auto _ : state) {
    std::memset(bytes.data(), ++colour, bytes.size());
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
}
// The board's square; the repaint's square and one pixel beyond it (481 x 481).
BENCHMARK(ReferenceMemset)->Arg(480 * 480)->Arg(481 * 481);

// F1 on a full board, then F2, and so on, as RepaintInNewLook does it after the key: every
// cell in the new look behind a blanked display.
void RepaintInNewLookFull(benchmark::State& state) {
  Bench b;
  FillBoard(b.game.board, false);
  display::BoardRepaint repaint;
  int key = 0;
  for (auto _ : state) {
    if (key++ % 2 == 0) {
      b.game.display.backgroundMode = static_cast<std::int16_t>(1 - b.game.display.backgroundMode);
    } else {
      b.game.display.gapOffset = static_cast<std::int16_t>(1 - b.game.display.gapOffset);
    }
    game::RepaintInNewLook(b.game, b.kit, repaint);
    benchmark::DoNotOptimize(b.screen.pixels.data());
  }
}
BENCHMARK(RepaintInNewLookFull);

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
      {"RedrawBoardFull", "ReferenceMemset/230400", "RedrawBoard full vs memset"},
      {"RepaintInNewLookFull", "ReferenceMemset/231361", "F1/F2 repaint vs memset"},
      {"FindMatchesOneColour", "FindMatchesReferenceNoTriple", "FindMatches one colour vs no triple"},
  };
  std::printf("\n%-40s %14s %14s %8s %s\n", "figure", "time", "reference", "ratio", "goal");
  for (auto& pair : pairs) {
    double a = reporter.nanoseconds[pair[0]], b = reporter.nanoseconds[pair[1]];
    const double ratio = b > 0 ? a / b : 0.0;
    // The repaint's goal: at most three times the cache's bandwidth for its bytes.
    const bool goal = std::strcmp(pair[0], "RepaintInNewLookFull") == 0;
    std::printf("%-40s %11.1f us %11.1f us %8.2f %s\n", pair[2], a / 1e3, b / 1e3, ratio,
                !goal          ? ""
                : ratio <= 3.0 ? "<= 3.00x met"
                               : "<= 3.00x MISSED");
  }
  return 0;
}
