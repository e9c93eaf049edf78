// The spoken board: what a player who cannot see the screen hears after each key.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/describe.h"
#include "game/play.h"
#include "helpers.h"
#include "input/keys.h"
#include "save_helpers.h"

namespace korvane::game {
namespace {

using korvane::testing::Place;
using korvane::testing::Rig;

// A game that speaks into a list; the board and the piece are set after the first piece came.
struct Spoken {
  explicit Spoken(std::vector<platform::ScriptItem> script = {}) : rig(std::move(script)) {
    rig.context.say = [this](std::string_view line) { lines.emplace_back(line); };
  }
  // The lines the keys gave, each key's line after the lines said while it was taken.
  std::vector<std::string> Keys(Play& play, const std::vector<std::string>& keys) {
    lines.clear();
    for (const std::string& key : keys) play.TakeKey(key);
    return lines;
  }
  Rig rig;
  std::vector<std::string> lines;
};

TEST(DescribeTest, PlayStartsWithThePieceAndWhatLiesUnderIt) {
  Spoken spoken;
  Play play(spoken.rig.game, spoken.rig.context);
  ASSERT_EQ(spoken.lines.size(), 1u);
  const Piece& piece = spoken.rig.game.piece;
  EXPECT_EQ(spoken.lines[0], "Game on. Score 0, 0 triples. Piece: " + GemName(piece[0]) + ", " + GemName(piece[1]) +
                                 ", " + GemName(piece[2]) +
                                 ", in column 10, rows 1 to 3. Below it: 17 empty cells "
                                 "to the bottom.");
}

// A landing that sets off a cascade: two gems beside the bottom gem make the first triple; when
// they are gone the gem above falls beside two more, which make the second at twice the points.
TEST(DescribeTest, ALandingNamesEachTripleOfTheCascadeAndTheNewTotal) {
  Spoken spoken;
  Game& game = spoken.rig.game;
  Play play(game, spoken.rig.context);
  Place(game.board, 18, 8, {"..", "..", "22.33"});
  game.piece = {1, 3, 2};
  std::vector<std::string> keys(17, platform::kKeyDown);
  keys.push_back(platform::kKeyDown);  // resting on the bottom: lands
  const std::vector<std::string> lines = spoken.Keys(play, keys);
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[16], "Down to rows 18 to 20. It rests on the bottom.");
  EXPECT_EQ(lines[17].substr(0, lines[17].find(" Next piece:")),
            "Landed in column 10, rows 18 to 20: red, green, yellow. Triple: yellow, horizontal, 40 points. "
            "Triple: green, horizontal, 120 points. Score 160, 2 triples.");
  EXPECT_EQ(game.score, 160);
}

TEST(DescribeTest, MovesSayWhereThePieceIsAndWhatStopsIt) {
  Spoken spoken;
  Game& game = spoken.rig.game;
  Play play(game, spoken.rig.context);
  Place(game.board, 1, 9, {"4"});
  Place(game.board, 9, 10, {"C"});  // a loaded value, named by its number
  game.piece = {7, 8, 9};
  const std::vector<std::string> lines =
      spoken.Keys(play, {platform::kKeyLeft, platform::kKeyUp, platform::kKeyRight, platform::kKeyDown, "h"});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Blocked: the piece stays in column 10.",
                       "Cycled: magenta, grey, teal.",
                       "Moved to column 11, rows 1 to 3. Below it: 17 empty cells to the bottom.",
                       "Down to rows 2 to 4. Below it: 16 empty cells to the bottom.",
                       "Refilled: " + GemName(game.piece[0]) + ", " + GemName(game.piece[0]) + ", " +
                           GemName(game.piece[0]) + ".",
                   }));
  EXPECT_EQ(
      spoken.Keys(play, {platform::kKeyLeft}),
      std::vector<std::string>{"Moved to column 10, rows 2 to 4. Below it: 4 empty cells, then gem 12 in row 9."});
  EXPECT_EQ(spoken.Keys(play, std::vector<std::string>(4, platform::kKeyDown)).back(),
            "Down to rows 6 to 8. It rests on gem 12.");
  EXPECT_EQ(spoken.Keys(play, {platform::kKeyF1, platform::kKeyF2, platform::kKeyF2, "x"}),
            (std::vector<std::string>{"Plain board.", "Gaps between the cells.", "No gaps between the cells.",
                                      "No command on that key. Press c to read the column."}));
}

// The read key changes nothing and answers with the whole column and the row of the landing.
TEST(DescribeTest, TheReadKeyReadsTheColumnAndTheLandingRowAndChangesNothing) {
  Spoken spoken;
  Game& game = spoken.rig.game;
  Play play(game, spoken.rig.context);
  Place(game.board, 14, 10, {"4", "4", ".", "1", "1", "6", "9"});
  Place(game.board, 13, 3, {"5.......3"});
  game.piece = {2, 2, 3};
  const Game before = game;
  EXPECT_EQ(spoken.Keys(play, {std::string(kReadColumnKey)}),
            std::vector<std::string>{"Column 10 under the piece: rows 4 to 13 empty, rows 14 to 15 blue, row 16 "
                                     "empty, rows 17 to 18 red, row 19 white, row 20 grey. It would land on rows 11 "
                                     "to 13. Row 13 holds orange in column 3, green in column 11."});
  EXPECT_EQ(game.board, before.board);
  EXPECT_EQ(game.piece, before.piece);
  EXPECT_EQ(play.Position(), PiecePosition{});
}

TEST(DescribeTest, AFailedLoadSaysTheMessageAtOnceThenThatNothingChanged) {
  korvane::testing::ScratchDirectory dir;  // no korvane.sav in it
  Spoken spoken({platform::ScriptKey{"x"}});
  Play play(spoken.rig.game, spoken.rig.context);
  EXPECT_EQ(spoken.Keys(play, {"l"}),
            (std::vector<std::string>{"File not found. Press any key.", "Nothing loaded; the game goes on."}));
}

// What the program prints with --describe for a recorded game, standard output only.
std::string Transcript(const std::string& arguments) {
  const std::string command = std::string(KORVANE_BINARY) + " --headless --describe " + arguments + " 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> chunk{};
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) out += chunk.data();
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return out;
}

// Recorded games replayed with --describe give the transcripts under tests/data, line for line:
// a cascade after loading a board made for it, saves into a folder where korvane.sav is a
// folder, and a load with no save at all. UPDATE_GOLDENS=1 rewrites them.
TEST(DescribeTranscriptTest, TheSameRecordingGivesTheSameTranscript) {
  namespace fs = std::filesystem;
  korvane::testing::ScratchDirectory scratch;
  fs::create_directories("blocked/korvane.sav");
  struct Case {
    const char* name;
    std::string extra;
  };
  for (const Case& c : {Case{"describe-cascade", ""}, Case{"describe-save-fails", "--save-dir blocked"},
                        Case{"describe-not-found", ""}}) {
    SCOPED_TRACE(c.name);
    const fs::path data(KORVANE_TEST_DATA);
    const std::string transcript =
        Transcript("--replay " + (data / (std::string(c.name) + ".rec")).string() + " " + c.extra);
    const fs::path golden = data / (std::string(c.name) + ".txt");
    if (const char* update = std::getenv("UPDATE_GOLDENS"); update != nullptr && std::string(update) == "1") {
      std::ofstream(golden, std::ios::binary) << transcript;
      continue;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden << " (UPDATE_GOLDENS=1 writes it)";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(transcript, want.str());
  }
}

}  // namespace
}  // namespace korvane::game
