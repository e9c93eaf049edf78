// The title screen: two glowing discs, the caption and the credit line, animated only by
// the palette, until a key.
#pragma once

#include <string_view>

#include "display/palette.h"
#include "platform/host.h"
#include "platform/kit.h"

namespace korvane::display {

inline constexpr std::string_view kCaption = "Korvane";
inline constexpr std::string_view kCreditLine = "Korvane-csapat";  // "the Korvane team", 14 characters

// Colour and radius of the disc pair drawn for r (126 down to 1), halves rounded to even.
struct DiscStep {
  int colour;
  int radius;
};
DiscStep TitleDisc(int r);

// Runs until a key has been read; that key is consumed. Leaves the blue palette in the buffer.
void TitleScreen(PaletteBuffer& paletteBuffer, platform::Kit& kit, platform::Host& host);

}  // namespace korvane::display
