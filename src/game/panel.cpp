// The score panel.
#include "game/panel.h"

#include "display/palette.h"
#include "game/game.h"

namespace korvane::game {

using platform::DrawMode;

std::string NumberText(std::int64_t value) {
  // Work in unsigned magnitude so the most negative value has a digit string too.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  return (value < 0 ? "-" : " ") + digits;
}

namespace {

void DrawLine(platform::Kit& kit, int colour, std::int64_t value, const std::string& suffix, int y) {
  std::string number = NumberText(value);
  kit.KitDrawText(DrawMode::Set, colour, 0, number + suffix, PanelLineX(number.size()), y);
}

}  // namespace

PanelFigures PanelFiguresOf(const Game& game) {
  PanelFigures figures{game.score, game.chainCount, std::nullopt};
  // In 64 bits: a loaded score of -2147483648 over a chainCount of -1 has no 32-bit quotient.
  if (game.chainCount != 0) figures.average = std::int64_t{game.score} / std::int64_t{game.chainCount};
  return figures;
}

void DrawScorePanel(const Game& game, platform::Kit& kit) {
  const PanelFigures figures = PanelFiguresOf(game);
  kit.KitFillBox(DrawMode::Set, 0, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom);
  DrawLine(kit, display::kColourOddColumn, figures.points, kPointsSuffix, kPanelPointsY);
  DrawLine(kit, display::kColourPlain, figures.triples, kTriplesSuffix, kPanelTriplesY);
  if (figures.average) DrawLine(kit, display::kColourAverage, *figures.average, kAverageSuffix, kPanelAverageY);
}

void ShowScorePanel(const Game& game, const Context& context) {
  DrawScorePanel(game, context.kit);
  if (context.panelShown) context.panelShown(PanelFiguresOf(game));
}

}  // namespace korvane::game
