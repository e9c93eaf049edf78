// The game's 768-byte palette buffer and the palette the game draws with: nine gem ramps of
// 16 shades (gem v owns colours 16v..16v + 15) and four interface colours.
#pragma once

#include <cstdint>

#include "platform/kit.h"

namespace korvane::display {

using PaletteBuffer = platform::Palette;

// Which colours the gem ramps are built from: the game's own, or a set that players with a
// colour-vision deficiency can tell apart.
enum class GemColours : std::uint8_t { Standard, Safe };

// Interface colours.
constexpr int kColourAverage = 252;    // third panel line
constexpr int kColourMarker = 253;     // the cross over a found triple
constexpr int kColourOddColumn = 254;  // stripe of odd columns; first panel line
constexpr int kColourPlain = 255;      // plain cell background, even columns; second panel line

// Stores one entry at bytes 3 index .. 3 index + 2; loads nothing into the display.
// A component outside 0..255 (or an index outside 0..255) is a fatal "Illegal function call".
void SetPaletteEntry(PaletteBuffer& buffer, int index, int red, int green, int blue);

// Reads the display palette, writes the gem ramps and interface colours, loads all 256 entries.
void BuildGamePalette(PaletteBuffer& buffer, platform::Kit& kit, GemColours colours = GemColours::Standard);

}  // namespace korvane::display
