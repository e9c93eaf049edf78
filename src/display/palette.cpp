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

// The colour-safe ramps: each rises in a straight line from its darkest shade to its brightest.
// The brightest shades lie near Okabe and Ito's set for colour-vision deficiency (a crimson
// where their vermillion would be, yellow, bluish green, blue, orange, white, sky blue,
// reddish purple, and a grey), in the order of the gems they replace; the dark ends and
// lightnesses are spread so that, with protanopia, deuteranopia or tritanopia simulated, every
// two gems stay apart at every shade, and every shade a gem shows stays apart from the board's
// brown stripes behind it (a vermillion's dark end sank into them).
struct SafeRamp {
  int dark[3], bright[3];
};
constexpr SafeRamp kSafeRamps[9] = {
    {{22, 0, 5}, {44, 2, 17}},   {{40, 39, 20}, {63, 58, 25}}, {{0, 17, 17}, {7, 42, 24}},
    {{1, 0, 19}, {5, 19, 36}},   {{32, 28, 1}, {55, 45, 1}},   {{42, 46, 44}, {58, 63, 60}},
    {{6, 22, 41}, {19, 42, 63}}, {{37, 11, 30}, {49, 29, 46}}, {{9, 1, 10}, {24, 23, 30}},
};

// Shade s (0..15) of a safe ramp's component, rounded to the nearest step.
constexpr int SafeComponent(int dark, int bright, int s) { return dark + ((bright - dark) * s + 7) / 15; }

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

void BuildGamePalette(PaletteBuffer& buffer, platform::Kit& kit, GemColours colours) {
  kit.KitReadPalette(buffer, 0, 255);
  for (int s = 0; s < 16; ++s) {
    for (int v = 1; v <= 9; ++v) {
      if (colours == GemColours::Safe) {
        const SafeRamp& ramp = kSafeRamps[v - 1];
        SetPaletteEntry(buffer, 16 * v + s, SafeComponent(ramp.dark[0], ramp.bright[0], s),
                        SafeComponent(ramp.dark[1], ramp.bright[1], s), SafeComponent(ramp.dark[2], ramp.bright[2], s));
        continue;
      }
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
