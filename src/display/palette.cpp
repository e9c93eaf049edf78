// The game palette.
#include "display/palette.h"

#include "platform/fatal.h"

namespace korvane::display {

namespace {

// How one component of a gem ramp rises with the shade s (0..15).
enum class Ramp { Zero, Bright, Four, Two, Grey };

constexpr int Component(Ramp ramp, int s) {
  switch (ramp) {
    case Ramp::Zero:
      return 0;
    case Ramp::Bright:
      return 3 * s + 18;
    case Ramp::Four:
      return 4 * s;
    case Ramp::Two:
      return 2 * s;
    case Ramp::Grey:
      return 3 * s;
  }
  return 0;
}

struct GemRamp {
  Ramp red, green, blue;
};

// Gem values 1..9.
constexpr GemRamp kGemRamps[9] = {
    {Ramp::Bright, Ramp::Zero, Ramp::Zero},  {Ramp::Bright, Ramp::Bright, Ramp::Zero},
    {Ramp::Zero, Ramp::Bright, Ramp::Zero},  {Ramp::Zero, Ramp::Four, Ramp::Bright},
    {Ramp::Bright, Ramp::Four, Ramp::Zero},  {Ramp::Bright, Ramp::Bright, Ramp::Bright},
    {Ramp::Two, Ramp::Bright, Ramp::Bright}, {Ramp::Bright, Ramp::Two, Ramp::Bright},
    {Ramp::Grey, Ramp::Grey, Ramp::Grey},
};

bool InByte(int v) { return 0 <= v && v <= 255; }

}  // namespace

void SetPaletteEntry(PaletteBuffer& buffer, int index, int red, int green, int blue) {
  if (!InByte(index) || !InByte(red) || !InByte(green) || !InByte(blue)) {
    throw platform::FatalError("Illegal function call");
  }
  auto at = static_cast<std::size_t>(3 * index);
  buffer[at] = static_cast<std::uint8_t>(red);
  buffer[at + 1] = static_cast<std::uint8_t>(green);
  buffer[at + 2] = static_cast<std::uint8_t>(blue);
}

void BuildGamePalette(PaletteBuffer& buffer, platform::Kit& kit) {
  kit.KitReadPalette(buffer, 0, 255);
  for (int s = 0; s < 16; ++s) {
    for (int v = 1; v <= 9; ++v) {
      const GemRamp& ramp = kGemRamps[v - 1];
      SetPaletteEntry(buffer, 16 * v + s, Component(ramp.red, s), Component(ramp.green, s), Component(ramp.blue, s));
    }
  }
  SetPaletteEntry(buffer, kColourAverage, 15, 30, 0);
  SetPaletteEntry(buffer, kColourMarker, 60, 60, 50);
  SetPaletteEntry(buffer, kColourOddColumn, 30, 15, 0);
  SetPaletteEntry(buffer, kColourPlain, 24, 12, 0);
  kit.KitWritePalette(buffer, 0, 255);
}

}  // namespace korvane::display
