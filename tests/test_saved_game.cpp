// Save and load in play: the commands, the board after a load, and failures that keep the game.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <optional>

#include "game/panel.h"
#include "game/play.h"
#include "helpers.h"
#include "input/keys.h"
#include "save/save_file.h"
#include "save/save_format.h"
#include "save_helpers.h"

namespace korvane::game {
namespace {

namespace fs = std::filesystem;
using korvane::testing::Place;
using korvane::testing::ReadBytes;
using korvane::testing::Rig;
using korvane::testing::ScratchDirectory;
using korvane::testing::WriteBytes;
using namespace platform;
using namespace hosts::headless;
using namespace input;

std::vector<ScriptItem> Script(std::initializer_list<std::pair<std::string, int>> keys) {
  std::vector<ScriptItem> script;
  for (const auto& [key, times] : keys) {
    for (int i = 0; i < times; ++i) script.emplace_back(ScriptKey{key});
  }
  return script;
}

void WriteSave(const save::SavedGame& saved) {
  save::SaveBytes bytes = save::EncodeSave(saved);
  WriteBytes("korvane.sav", {bytes.begin(), bytes.end()});
}

// Runs the piece loop until the script runs out.
void PlayUntilTheScriptEnds(Rig& rig) { EXPECT_THROW(RunGame(rig.game, rig.context), QuitRequested); }

TEST(SavedGameTest, SaveWritesTheBoardThePieceAndTheCountersAndChangesNothing) {
  ScratchDirectory dir;
  Rig rig(Script({{"s", 1}}));
  rig.game.score = 300;
  rig.game.chainCount = 5;
  Place(rig.game.board, 20, 1, {"12"});
  PlayUntilTheScriptEnds(rig);
  save::SaveBytes expected = save::EncodeSave(save::SavedGame{rig.game.board, rig.game.piece, 300, 5});
  EXPECT_EQ(ReadBytes("korvane.sav"), std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

TEST(SavedGameTest, LoadedTwelvesScoreWithTwelveAfterTheNextLanding) {
  ScratchDirectory dir;
  save::SavedGame saved;
  Place(saved.board, 20, 1, {"CCC"});
  saved.piece = Piece{1, 2, 3};
  saved.score = 1000;
  saved.chainCount = 4;
  WriteSave(saved);
  Rig rig(Script({{"l", 1}, {kKeyDown, 18}}));
  PlayUntilTheScriptEnds(rig);
  EXPECT_EQ(rig.game.score, 1000 + 1 * 12 * 20);
  EXPECT_EQ(rig.game.chainCount, 5);
  for (int col = 1; col <= 3; ++col) EXPECT_EQ(rig.game.board(20, col), 0);
  EXPECT_EQ(rig.game.board(20, 10), 3);  // the loaded piece landed in column 10
}

TEST(SavedGameTest, LoadedGemsAppearWhereThePieceIsAndThePanelIsRedrawn) {
  ScratchDirectory dir;
  save::SavedGame saved;
  Place(saved.board, 20, 20, {"5"});
  saved.piece = Piece{7, 8, 9};
  saved.score = 125;
  saved.chainCount = 0;
  WriteSave(saved);
  Rig rig(Script({{kKeyRight, 2}, {kKeyDown, 1}, {"L", 1}}));
  PlayUntilTheScriptEnds(rig);
  EXPECT_EQ(rig.game.piece, (Piece{7, 8, 9}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(rig.screen.Pixel(11 * 24 + 12, (1 + k) * 24 + 12), 16 * (7 + k) + 11) << k;
  EXPECT_EQ(rig.screen.Pixel(19 * 24 + 12, 19 * 24 + 12), 16 * 5 + 11);  // the forced redraw
  // " 125 pont" starts at x = 558: its "1" is ink of colour 254 somewhere in x 566..573.
  bool ink = false;
  for (int y = 0; y < 14; ++y) {
    for (int x = 566; x < 574; ++x) ink |= rig.screen.Pixel(x, y) == 254;
  }
  EXPECT_TRUE(ink);
}

TEST(SavedGameTest, FailedLoadShowsTheMessageWaitsAndChangesNothing) {
  ScratchDirectory dir;
  fs::create_directory("korvane.sav");
  Rig rig;
  game::Play play(rig.game, rig.context);
  rig.game.board(20, 1) = 4;
  rig.game.score = 1234;
  const Game before = rig.game;
  // Stop at the prompt: the script ends while the message waits for its key.
  EXPECT_THROW(play.TakeKey("l"), QuitRequested);
  EXPECT_EQ(rig.reported, std::vector<std::string>{"Path/File access error (korvane.sav: korvane.sav is a directory)"});
  EXPECT_EQ(rig.game.piece, before.piece);
  EXPECT_EQ(rig.game.board, before.board);
  EXPECT_EQ(rig.game.score, before.score);
  EXPECT_EQ(rig.game.chainCount, before.chainCount);
  EXPECT_EQ(play.Position(), PiecePosition{});
  // The message stands over the panel strip, in the marker colour, with the prompt below it.
  int marker = 0, prompt = 0;
  for (int y = 0; y < 54; ++y) {
    for (int x = 480; x < 640; ++x) {
      marker += rig.screen.Pixel(x, y) == 253;
      prompt += rig.screen.Pixel(x, y) == 252;
    }
  }
  EXPECT_GT(marker, 50);
  EXPECT_GT(prompt, 20);
  EXPECT_TRUE(fs::is_directory("korvane.sav"));

  // With a key for the prompt the game goes on: the panel is back and the piece moves.
  Rig again(Script({{"l", 1}, {"x", 1}, {kKeyLeft, 1}}));
  PlayUntilTheScriptEnds(again);
  for (int y = 0; y < 54; ++y) {
    for (int x = 480; x < 640; ++x) ASSERT_NE(again.screen.Pixel(x, y), 253);
  }
  EXPECT_EQ(again.game.score, 0);
  EXPECT_EQ(again.screen.Pixel(8 * 24 + 12, 12), 16 * again.game.piece[0] + 11);  // moved to column 9
}

// The file cases in play: what was done, what the file holds after, the message, and whether
// the game went on (a later Left still moves the piece from column 10 to column 9).
TEST(SavedGameTest, FileCasesInPlayKeepTheOldSaveAndTheGame) {
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> before;  // korvane.sav's bytes, or none
    std::string keys;                                 // s or l, then x for a prompt if one shows
    const char* message;                              // on standard error, or null
    bool fileAfter;                                   // korvane.sav exists afterwards
    mode_t umask = 022;
  };
  std::vector<std::uint8_t> shortFile{5, 0, 0, 0, 0};  // a gem in row 1, column 1; the rest padding
  const Case cases[] = {
      {"l with no saved game", std::nullopt, "l", "File not found", false},
      {"l of a 5-byte file", shortFile, "l", nullptr, true},
      {"s under umask 0222, twice", std::nullopt, "ss", nullptr, true, 0222},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    if (c.before) WriteBytes("korvane.sav", *c.before);
    std::vector<ScriptItem> script;
    for (char key : c.keys) script.emplace_back(ScriptKey{std::string(1, key)});
    if (c.message != nullptr) script.emplace_back(ScriptKey{"x"});
    script.emplace_back(ScriptKey{kKeyLeft});
    Rig rig(std::move(script));
    rig.game.score = 77;
    mode_t previous = ::umask(c.umask);
    PlayUntilTheScriptEnds(rig);
    ::umask(previous);
    if (c.message != nullptr) {
      ASSERT_EQ(rig.reported.size(), 1u);
      EXPECT_EQ(rig.reported[0], std::string(c.message) + " (korvane.sav: No such file or directory)");
      EXPECT_EQ(rig.game.score, 77);  // a failed load changes nothing
    } else {
      EXPECT_EQ(rig.reported, std::vector<std::string>{});
    }
    EXPECT_EQ(fs::exists("korvane.sav"), c.fileAfter);
    if (c.before) {
      EXPECT_EQ(ReadBytes("korvane.sav"), *c.before);
    }
    if (c.keys == "l" && c.before) {
      EXPECT_EQ(rig.game.board(1, 1), 5);
      EXPECT_EQ(rig.game.score, 0);  // the padding's zeros
    }
    if (c.keys == "ss") {
      EXPECT_EQ(fs::file_size("korvane.sav"), 409u);
    }
    // Every key was taken (the run ends when the script does), and the piece moved to column 9
    // (a loaded piece of empty gems draws nothing to look at).
    if (rig.game.piece[0] != 0) {
      EXPECT_EQ(rig.screen.Pixel(8 * 24 + 12, 12), 16 * rig.game.piece[0] + 11);
    }
  }
}

TEST(SavedGameTest, TheHostHearsOfEachSaveThatWorkedAndOfNoOther) {
  struct Case {
    const char* what;
    std::string keys;  // x answers a failure's prompt
    bool readOnlySave;
    int notices;
  };
  const Case cases[] = {
      {"one save", "s", false, 1},
      {"two saves, S as s", "sS", false, 2},
      {"a save korvane.sav refuses", "sx", true, 0},
      {"a load", "l", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    WriteSave(save::SavedGame{});
    if (c.readOnlySave) ::chmod("korvane.sav", 0444);
    std::vector<ScriptItem> script;
    for (char key : c.keys) script.emplace_back(ScriptKey{std::string(1, key)});
    Rig rig(std::move(script));
    PlayUntilTheScriptEnds(rig);
    EXPECT_EQ(rig.saveNotices.notices, c.notices);
    EXPECT_EQ(rig.reported.size(), c.readOnlySave ? 1u : 0u);
  }
}

// The real binary in a scratch directory.
int RunInDirectory(const fs::path& dir, const std::string& arguments) {
  std::string command = "cd '" + dir.string() + "' && " + KORVANE_BINARY + " --save-dir . " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 256> sink{};
  while (std::fgets(sink.data(), static_cast<int>(sink.size()), pipe) != nullptr) {}
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SavedGameTest, HeadlessSaveThenLoadInALaterRun) {
  ScratchDirectory dir;
  ASSERT_EQ(RunInDirectory(dir.path(), "--headless --seed 1 --keys \"Enter Down*18 s\" --screenshot saved.png"), 0);
  // The board built here: the first piece of seed 1 at the bottom of column 10, the second falling.
  Random random(1);
  save::SavedGame expected;
  for (int k = 0; k < 3; ++k) expected.board(18 + k, 10) = RandomGem(random, 9);
  for (CellValue& gem : expected.piece) gem = RandomGem(random, 9);
  save::SaveBytes bytes = save::EncodeSave(expected);
  EXPECT_EQ(ReadBytes("korvane.sav"), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  // Another seed: the loaded board and gems replace whatever it dealt.
  ASSERT_EQ(RunInDirectory(dir.path(), "--headless --seed 99 --keys \"Enter l\" --screenshot loaded.png"), 0);
  EXPECT_EQ(ReadBytes("saved.png"), ReadBytes("loaded.png"));
  EXPECT_EQ(fs::file_size("korvane.sav"), 409u);
}

TEST(SavedGameTest, HeadlessLoadWithNoSavedGameGoesOnAndMakesNothing) {
  ScratchDirectory dir;
  ASSERT_EQ(RunInDirectory(dir.path(), "--headless --seed 1 --keys \"Enter l x Left Down*18\" --screenshot after.png"),
            0);
  EXPECT_FALSE(fs::exists("korvane.sav"));
  ASSERT_EQ(RunInDirectory(dir.path(), "--headless --seed 1 --keys \"Enter Left Down*18\" --screenshot plain.png"), 0);
  EXPECT_EQ(ReadBytes("after.png"), ReadBytes("plain.png"));  // the message is gone and the game went on alike
}

}  // namespace
}  // namespace korvane::game
