// Marks on the gems: a one-colour silhouette of its own for each gem value 1..9, drawn over
// the gem's rings so that gems can be told apart without their colours.
#pragma once

#include <cstdint>
#include <vector>

#include "display/palette.h"
#include "platform/kit.h"

namespace korvane::display {

// Whether gems carry their marks.
enum class Marks : std::uint8_t { Off, On };

// A mark's pixels, row by row from the top; size by size.
struct MarkMask {
  int size = 0;
  std::vector<std::uint8_t> pixels;  // 1 where the mark is drawn
  bool At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] != 0;
  }
};

// The smallest cell that holds a mark: below it a mark could not be read, and none is drawn.
constexpr int kSmallestMarkedCell = 12;

// The mask of a gem value's mark in a cell of the given size: 7 pixels square in cells of 12 to
// 17 pixels, 9 in cells of 18 to 35 (the game's 24), and the 9-pixel mask scaled by whole
// pixels in larger cells. Empty (size 0) for values outside 1..9 and cells too small.
MarkMask MarkFor(int value, int cellSize);

// The colour a value's mark is drawn in: black or white, whichever stands out more from the
// middle of that gem's ramp in the given colours.
int MarkColour(int value, GemColours colours);

// Draws a value's mark centred on (cx, cy) in a cell of the given size; nothing for a value
// that has no mark.
void DrawMark(platform::Kit& kit, int value, int cellSize, GemColours colours, int cx, int cy);

}  // namespace korvane::display
