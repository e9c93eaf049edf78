// The score panel right of the board: points, triples found, and the average per triple.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit.h"

namespace korvane::game {

struct Game;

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

void DrawScorePanel(const Game& game, platform::Kit& kit);

}  // namespace korvane::game
