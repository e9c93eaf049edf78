// Shared test fixtures: boards drawn as text, a recording board view, a ready-made game rig.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "display/board_draw.h"
#include "game/game.h"
#include "game/rules.h"
#include "hosts/headless/headless_host.h"
#include "platform/kit.h"

namespace korvane::testing {

// Places rows of text with their top-left character at (row, col): '.' is empty, '1'..'9' a
// gem, 'A'..'Z' the loaded values 10..35.
inline void Place(game::Board& board, int row, int col, std::initializer_list<std::string_view> rows) {
  for (std::string_view line : rows) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      char ch = line[i];
      const auto v = static_cast<game::CellValue>(ch == '.' ? 0 : ch <= '9' ? ch - '0' : ch - 'A' + 10);
      board(row, col + static_cast<int>(i)) = v;
    }
    ++row;
  }
}

// The bottom rows of a board as text (row 20 last), in the notation of Place.
inline std::string BottomRows(const game::Board& board, int count) {
  std::string out;
  for (int row = game::kBoardSize - count + 1; row <= game::kBoardSize; ++row) {
    for (int col = 1; col <= game::kBoardSize; ++col) {
      game::CellValue v = board(row, col);
      out += v == 0 ? '.' : v <= 9 ? static_cast<char>('0' + v) : static_cast<char>('A' + v - 10);
    }
    out += '\n';
  }
  return out;
}

// Records what the rules draw and when they pause: "D v r c" and "P".
class RecordingView final : public game::BoardView {
 public:
  void DrawCell(game::CellValue value, int row, int col) override {
    events.push_back("D " + std::to_string(value) + " " + std::to_string(row) + " " + std::to_string(col));
  }
  void Pause() override { events.push_back("P"); }
  std::vector<std::string> events;
};

// A host as the game sees it, passing everything on to another and counting the notices of a
// save (GameSaved), which a window shows in its title and the browser on its page.
class SaveNoticeCounter final : public platform::Host {
 public:
  explicit SaveNoticeCounter(platform::Host& inner) : inner_(inner) {}
  void WaitRetrace() override { inner_.WaitRetrace(); }
  std::string PollKey() override { return inner_.PollKey(); }
  void FlushKeys() override { inner_.FlushKeys(); }
  void WaitForKey() override { inner_.WaitForKey(); }
  double TimeOfDay() override { return inner_.TimeOfDay(); }
  void Sleep(double seconds) override { inner_.Sleep(seconds); }
  void GameSaved() override {
    ++notices;
    inner_.GameSaved();
  }
  std::uint64_t RetraceCount() const override { return inner_.RetraceCount(); }

  int notices = 0;

 private:
  platform::Host& inner_;
};

// A game on a headless host, in the graphics mode with the game palette, as after start-up.
struct Rig {
  explicit Rig(std::vector<hosts::headless::ScriptItem> script = {}) : host(std::move(script), 43200.0) {
    game.display.backgroundMode = 1;
    display::InitDisplay(game.display, game.paletteBuffer, kit);
  }
  platform::Screen screen;
  hosts::headless::HeadlessHost host;
  SaveNoticeCounter saveNotices{host};  // the host the game's context talks to
  platform::Kit kit{screen, host};
  platform::Random random{1};
  std::vector<std::string> reported;  // what the game gave the front end to log
  game::Context context{kit, saveNotices, random, save::RealFileSystem(),
                        [this](std::string_view message) { reported.emplace_back(message); }};
  game::Game game;
};

}  // namespace korvane::testing
