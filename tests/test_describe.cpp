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
  explicit Spoken(std::vector<hosts::headless::ScriptItem> script = {}) : rig(std::move(script)) {
    rig.context.say = [this](std::string_view line) { lines.emplace_back(line); };
    rig.context.verbosity = Verbosity::Full;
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
  std::vector<std::string> keys(17, input::kKeyDown);
  keys.push_back(input::kKeyDown);  // resting on the bottom: lands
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
      spoken.Keys(play, {input::kKeyLeft, input::kKeyUp, input::kKeyRight, input::kKeyDown, "h"});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Blocked: the piece stays in column 10.",
                       "Cycled: magenta, grey, teal.",
                       "Moved to column 11, rows 1 to 3. Below it: 17 empty cells to the bottom.",
                       "Down to rows 2 to 4. Below it: 16 empty cells to the bottom.",
                       "Refilled: " + GemName(game.piece[0]) + ", " + GemName(game.piece[0]) + ", " +
                           GemName(game.piece[0]) + ".",
                   }));
  EXPECT_EQ(
      spoken.Keys(play, {input::kKeyLeft}),
      std::vector<std::string>{"Moved to column 10, rows 2 to 4. Below it: 4 empty cells, then gem 12 in row 9."});
  EXPECT_EQ(spoken.Keys(play, std::vector<std::string>(4, input::kKeyDown)).back(),
            "Down to rows 6 to 8. It rests on gem 12.");
  EXPECT_EQ(spoken.Keys(play, {input::kKeyF1, input::kKeyF2, input::kKeyF2, "x"}),
            (std::vector<std::string>{"Plain board.", "Gaps between the cells.", "No gaps between the cells.",
                                      "No command on that key. Press c to read the column, b the board."}));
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

// Brief lines: a step of the piece says only what changed, the row of its bottom gem (and what
// it rests on once the next Down lands it) or its column; a landing and the messages say all.
TEST(DescribeTest, BriefLinesSayTheRowOrColumnOfEachStepAndAllOfALanding) {
  Spoken spoken;
  spoken.rig.context.verbosity = Verbosity::Brief;
  Game& game = spoken.rig.game;
  Play play(game, spoken.rig.context);
  Place(game.board, 9, 10, {"6"});
  Place(game.board, 1, 11, {"2", "2", "2"});
  game.piece = {1, 3, 2};
  std::vector<std::string> keys = {input::kKeyRight, input::kKeyLeft, input::kKeyUp, "x"};
  for (int i = 0; i < 4; ++i) keys.push_back(input::kKeyDown);
  EXPECT_EQ(spoken.Keys(play, keys), (std::vector<std::string>{"blocked", "column 9", "green, yellow, red",
                                                               "no command", "row 4", "row 5", "row 6", "row 7"}));
  EXPECT_EQ(spoken.Keys(play, {input::kKeyRight, input::kKeyF1}),
            (std::vector<std::string>{"column 10", "Plain board."}));
  EXPECT_EQ(spoken.Keys(play, {input::kKeyDown}), std::vector<std::string>{"row 8, on white"});
  const std::vector<std::string> landed = spoken.Keys(play, {input::kKeyDown});
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_EQ(landed[0].substr(0, landed[0].find(" Next:")),
            "Landed in column 10, rows 6 to 8: green, yellow, red. Triple: yellow, vertical, 20 points. Score 20, 1 "
            "triple.");  // the three yellows standing beside it since before
}

// The board key reads every column that holds a gem, its runs from the top with a gap between
// them kept, and says where the piece is; it changes nothing.
TEST(DescribeTest, TheBoardKeyReadsEachColumnsRunsAndChangesNothing) {
  Spoken spoken;
  Game& game = spoken.rig.game;
  Play play(game, spoken.rig.context);
  EXPECT_EQ(ReadBoard(game.board), "The board is empty.");
  Place(game.board, 15, 4, {"3", "3", "1", "4", "1", "1"});
  Place(game.board, 12, 20, {"5", "5", ".", ".", ".", ".", ".", ".", "C"});
  game.piece = {7, 8, 9};
  const Game before = game;
  EXPECT_EQ(spoken.Keys(play, {std::string(kReadBoardKey)}),
            std::vector<std::string>{"Column 4: rows 15 to 20, green, green, red, blue, red, red. Column 20: rows 12 "
                                     "to 13, orange, orange; row 20, gem 12. Piece: teal, magenta, grey, in column "
                                     "10, rows 1 to 3. Below it: 17 empty cells to the bottom."});
  EXPECT_EQ(game.board, before.board);
  EXPECT_EQ(game.piece, before.piece);
}

// With sound cues on, the mute key says what it did; the cues of the steps between are not made.
TEST(DescribeTest, TheMuteKeySaysWhetherTheSoundsAreOnAndSilencesTheCues) {
  Spoken spoken;
  std::vector<platform::SoundCue> cues;
  spoken.rig.context.sound = [&cues](const std::vector<platform::SoundCue>& step) {
    cues.insert(cues.end(), step.begin(), step.end());
  };
  Play play(spoken.rig.game, spoken.rig.context);
  EXPECT_EQ(spoken.Keys(play, {input::kKeyLeft, "m", input::kKeyRight, "m", input::kKeyDown}).at(1), "Sounds off.");
  EXPECT_EQ(spoken.lines.at(3), "Sounds on.");
  using platform::SoundKind;
  EXPECT_EQ(cues, (std::vector<platform::SoundCue>{{SoundKind::Column, 9}, {SoundKind::Column, 10}}));
}

TEST(DescribeTest, AFailedLoadSaysTheMessageAtOnceThenThatNothingChanged) {
  korvane::testing::ScratchDirectory dir;  // no korvane.sav in it
  Spoken spoken({hosts::headless::ScriptKey{"x"}});
  Play play(spoken.rig.game, spoken.rig.context);
  EXPECT_EQ(spoken.Keys(play, {"l"}),
            (std::vector<std::string>{"File not found. Press any key.", "Nothing loaded; the game goes on."}));
}

// What the program prints with --describe for a recorded game, standard output only.
std::string Transcript(const std::string& arguments) {
  const std::string command = std::string(KORVANE_BINARY) + " --headless " + arguments + " 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> chunk{};
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) out += chunk.data();
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return out;
}

std::size_t Words(const std::string& text) {
  std::istringstream in(text);
  std::size_t words = 0;
  for (std::string word; in >> word;) ++words;
  return words;
}

// Recorded games replayed with --describe=brief and --describe=full give the transcripts under
// tests/data, line for line: a cascade after loading a board made for it, saves into a folder
// where korvane.sav is a folder, a load with no save at all, and a game that reads the board
// with b (empty, then two pieces) and loads a board with a gap in a column. A brief transcript
// has at most a third of the full one's words. UPDATE_GOLDENS=1 rewrites them.
TEST(DescribeTranscriptTest, TheSameRecordingGivesTheSameTranscript) {
  namespace fs = std::filesystem;
  korvane::testing::ScratchDirectory scratch;
  fs::create_directories("blocked/korvane.sav");
  struct Case {
    const char* name;
    std::string extra;
    bool game;  // a whole game, long enough for its brief transcript to be short
  };
  for (const Case& c : {Case{"describe-cascade", "", true}, Case{"describe-save-fails", "--save-dir blocked", false},
                        Case{"describe-not-found", "", true}, Case{"describe-board", "", true}}) {
    std::size_t words[2] = {0, 0};
    for (const char* verbosity : {"brief", "full"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + verbosity);
      const fs::path data(KORVANE_TEST_DATA);
      const std::string transcript = Transcript("--describe=" + std::string(verbosity) + " --replay " +
                                                (data / (std::string(c.name) + ".rec")).string() + " " + c.extra);
      words[verbosity[0] == 'f' ? 1 : 0] = Words(transcript);
      const fs::path golden = data / (std::string(c.name) + "-" + verbosity + ".txt");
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
    if (c.game) {
      EXPECT_LE(3 * words[0], words[1]) << c.name << ": " << words[0] << " words brief, " << words[1] << " full";
    }
  }
}

}  // namespace
}  // namespace korvane::game
