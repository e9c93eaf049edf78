// The monkey test.
#include "soak/soak.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <random>
#include <sstream>

#include "game/game.h"
#include "game/play.h"
#include "hosts/headless/headless_host.h"
#include "input/keys.h"
#include "save/save_file.h"

namespace korvane::soak {

namespace {

using namespace platform;
using namespace hosts::headless;
using namespace input;

// Keys with their weights: moves, Downs and cycles most, then the rest of the table and a few
// keys that match nothing. Escape is left out: it would end the run.
struct WeightedKey {
  std::string key;
  // Relative share, not a percentage: the weights add up to 97, so Down with 36 is drawn about 37%
  // of the time.
  int weight;
};

const std::vector<WeightedKey>& Keys() {
  static const std::vector<WeightedKey> keys = {
      {kKeyLeft, 16}, {kKeyRight, 16}, {kKeyDown, 36}, {kKeyUp, 14}, {"h", 4}, {kKeyF1, 1}, {kKeyF2, 1},
      {"s", 2},       {"S", 1},        {"l", 2},       {"L", 1},     {"H", 1}, {"x", 1},    {ExtendedKey(63), 1},
  };
  return keys;
}

// Counts directory entries, so the result also includes "." and ".." and the descriptor opendir
// itself holds. That surplus is the same on each call, so only compare results with each other.
// Gives 0 if the directory can't be opened.
int OpenDescriptors() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
  }
  return n;
}

// The keys the game's own prompts wait for ("File not found" after a load before any save,
// and the like): one for every prompt, for ever. The soak's keys go to the game directly.
class PromptKeys final : public ScriptSource {
 public:
  std::optional<ScriptItem> Next() override { return ScriptKey{" "}; }
};

}  // namespace

SoakReport RunSoak(std::uint32_t seed, long keys) {
  SoakReport report;
  Screen screen;
  HeadlessHost host(43200.0, std::make_unique<PromptKeys>());
  Kit kit(screen, host);
  Random random(seed);
  game::Context context{kit, host, random, save::RealFileSystem()};
  game::Game game;
  game.display.backgroundMode = 1;
  display::InitDisplay(game.display, game.paletteBuffer, kit);

  // Keys come from their own generator, so a change in how often the game draws from its Random
  // doesn't shift the key sequence.
  std::mt19937 keyRandom(seed ^ 0x5EEDu);
  std::vector<int> weights;
  for (const WeightedKey& k : Keys()) weights.push_back(k.weight);
  // Yields an index into Keys(), so weights must keep the order of that table. The standard leaves
  // the algorithm open: a seed replays the same keys only with the same standard library.
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  // The baseline is taken after the host and display are set up, so whatever they hold open
  // doesn't count as a leak.
  const int descriptors = OpenDescriptors();

  // report.keys already includes the key being checked, so a replay with that number as its key
  // count ends on the failing key.
  auto fail = [&](const std::string& what) {
    std::ostringstream out;
    out << what << " (seed " << seed << ", key " << report.keys << ")";
    report.ok = false;
    report.failure = out.str();
    return report;
  };
  // Rows grow downward: a gem at (5, 3) over a 0 at (6, 3) makes this false. Row 1 has no row
  // above it to compare, hence the start at 2.
  auto settled = [&game] {
    for (int c = 1; c <= game::kBoardSize; ++c) {
      for (int r = 2; r <= game::kBoardSize; ++r) {
        if (game.board(r, c) == 0 && game.board(r - 1, c) != 0) return false;
      }
    }
    return true;
  };

  game::Play play(game, context);
  while (report.keys < keys) {
    const std::string& key = Keys()[pick(keyRandom)].key;
    ++report.keys;
    const std::int16_t chainBefore = game.chainCount;
    game::StepResult step;
    try {
      step = play.TakeKey(key);
    } catch (const QuitRequested&) {
      return fail("the game ended in a prompt");
    }
    if (step.command == game::Command::Save) {
      ++report.saves;
      struct stat info {};
      if (::stat(save::kSaveFileName, &info) != 0 || info.st_size != 409) return fail("a save file is not 409 bytes");
    }
    if (step.command == game::Command::Load) ++report.loads;
    if (step.move == game::MoveOutcome::Landed) {
      ++report.landings;
      // A landing that clears nothing leaves chainCount as it was, and the board is then not
      // tested for gaps.
      if (game.chainCount != chainBefore) {
        ++report.cascades;
        if (!settled()) return fail("a gem rests on an empty cell after a cascade");
      }
    } else if (step.quit) {
      return fail("the game ended");
    }

    const game::PiecePosition& position = play.Position();
    if (position.pieceRow < 1 || position.pieceRow > 18 || position.pieceCol < 1 || position.pieceCol > 20) {
      return fail("the piece left rows 1..18 or columns 1..20");
    }
    for (int r = 0; r <= game::kBoardSize + 1; ++r) {
      for (int c = 0; c <= game::kBoardSize + 1; ++c) {
        const bool border = r == 0 || c == 0 || r == game::kBoardSize + 1 || c == game::kBoardSize + 1;
        const game::CellValue v = game.board(r, c);
        if (border ? v != 0 : (v < 0 || v > 9)) return fail("a board value is outside 0..9 or the border is not empty");
      }
    }
    for (game::CellValue gem : game.piece) {
      if (gem < 0 || gem > 9) return fail("a gem of the piece is outside 0..9");
    }
    // Listing the descriptors after each key would be slow. With 2500 keys this runs at 1000 and
    // 2000, and the check after the loop covers the last 500.
    if (report.keys % 1000 == 0 && OpenDescriptors() != descriptors) return fail("file descriptors leak");
  }
  if (OpenDescriptors() != descriptors) return fail("file descriptors leak");
  return report;
}

}  // namespace korvane::soak
