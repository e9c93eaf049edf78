// The score panel right of the board: points, triples found, and the average per triple.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/kit.h"

namespace korvane::game {

struct Game;
struct Context;

// Code-page-437 bytes of the suffixes: " pont", " lánc", " átlag".
inline const std::string kPointsSuffix = " pont";
inline const std::string kTriplesSuffix = " l\xA0nc";
inline const std::string kAverageSuffix = " \xA0tlag";

// The strip the panel owns and clears before drawing, so no stale text stays.
constexpr int kPanelLeft = 480, kPanelRight = 639, kPanelTop = 0, kPanelBottom = 53;

// A sign character (space or "-") followed by the digits: 0 gives " 0", 125 gives " 125".
std::string NumberText(std::int64_t value);

// The panel's three lines, one text line (14 pixels) and a gap apart.
constexpr int kTextLineHeight = 14;
constexpr int kCharWidth = 8;
constexpr int kPanelPointsY = 0, kPanelTriplesY = 20, kPanelAverageY = 40;

// Where a line starts: the number's last digit always ends at x = 589, so the suffixes stand
// in one column whatever the number's length.
constexpr int kPanelNumberEnd = 590;
constexpr int PanelLineX(std::size_t numberLength) {
  return kPanelNumberEnd - kCharWidth * static_cast<int>(numberLength);
}

// What the panel's lines show: the points, the triples, and their average, which has no
// line while no triple has been found.
struct PanelFigures {
  std::int32_t points = 0;
  std::int16_t triples = 0;
  std::optional<std::int64_t> average;
  bool operator==(const PanelFigures&) const = default;
};
PanelFigures PanelFiguresOf(const Game& game);

void DrawScorePanel(const Game& game, platform::Kit& kit);

// DrawScorePanel, then the figures to the front end that shows them beside the picture too
// (Context::panelShown: the page's score text).
void ShowScorePanel(const Game& game, const Context& context);

}  // namespace korvane::game
