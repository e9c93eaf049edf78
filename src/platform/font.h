// The kit's 8x14 font: 256 glyphs in code page 437 order, one byte a row, bit 7 leftmost.
#pragma once

#include <array>
#include <cstdint>

namespace korvane::platform {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 14;

using FontTable = std::array<std::array<std::uint8_t, kGlyphHeight>, 256>;

// Generated at build time from the VGA console font.
extern const FontTable kFont437;

}  // namespace korvane::platform
