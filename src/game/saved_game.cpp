// The save and load commands, and how a failed one is shown without ending the game.
#include <string>
#include <string_view>
#include <vector>

#include "display/palette.h"
#include "game/game.h"
#include "game/panel.h"
#include "save/save_file.h"
#include "save/save_format.h"

namespace korvane::game {

namespace {

using platform::DrawMode;

constexpr std::size_t kStripColumns = (kPanelRight - kPanelLeft + 1) / 8;  // 20 characters

// Splits a message into lines of the strip's width, breaking at spaces where it can.
std::vector<std::string> WrapToStrip(std::string_view text) {
  std::vector<std::string> lines;
  while (text.size() > kStripColumns) {
    std::size_t cut = text.rfind(' ', kStripColumns);
    if (cut == std::string_view::npos || cut == 0) cut = kStripColumns;
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  lines.emplace_back(text);
  return lines;
}

// Shows the message over the panel strip, waits for a key, and puts the panel back. Unlike
// the original, which ended the program here, the game goes on with its state unchanged.
void ShowFileError(Game& game, Context& context, const save::FileResult& result) {
  const char* message = result.message;
  // The front end's log gets the whole story: the file and the system's reason.
  context.Report(std::string(message) + " (" + result.path + ": " + result.cause + ")");
  platform::Kit& kit = context.kit;
  kit.KitFillBox(DrawMode::Set, 0, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom);
  int y = 0;
  for (const std::string& line : WrapToStrip(message)) {
    kit.KitDrawText(DrawMode::Set, display::kColourMarker, 0, line, kPanelLeft, y);
    y += kTextLineHeight;
  }
  kit.KitDrawText(DrawMode::Set, display::kColourAverage, 0, "Press any key", kPanelLeft, kPanelAverageY);
  context.Say(std::string(message) + ". Press any key.");
  platform::FlushAndWaitForKey(context.host);
  ShowScorePanel(game, context);
}

}  // namespace

void ApplySavedGame(Game& game, const save::SavedGame& saved) {
  for (int row = 1; row <= kBoardSize; ++row) {
    for (int col = 1; col <= kBoardSize; ++col) game.board(row, col) = saved.board(row, col);
  }
  game.piece = saved.piece;
  game.score = saved.score;
  game.chainCount = saved.chainCount;
}

bool SaveGame(Game& game, Context& context) {
  const save::SavedGame saved{game.board, game.piece, game.score, game.chainCount};
  save::FileResult result = save::WriteSaveFile(context.files, context.saveLocation, save::EncodeSave(saved));
  if (!result) {
    ShowFileError(game, context, result);
    return false;
  }
  if (!result.warning.empty()) context.Report(result.warning);
  context.host.GameSaved();
  return true;
}

bool LoadGame(Game& game, Context& context) {
  std::vector<std::uint8_t> bytes;
  save::FileResult result = save::ReadSaveFile(context.files, context.saveLocation, bytes);
  if (!result) {
    ShowFileError(game, context, result);  // a failed load changes nothing
    return false;
  }
  ApplySavedGame(game, save::DecodeSave(bytes));
  display::RedrawBoard(context.kit, game.display, game.board, display::Force::On);
  ShowScorePanel(game, context);
  return true;
}

}  // namespace korvane::game
