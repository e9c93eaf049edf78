// The colour-safe palette, measured as a player with a colour-vision deficiency sees it: every
// two gems simulated for protanopia, deuteranopia and tritanopia, distances as CIE76 ΔE in
// CIELAB.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "display/palette.h"
#include "platform/frame.h"
#include "platform/screen.h"

namespace korvane::display {
namespace {

struct NoRetrace final : platform::RetraceSource {
  void WaitRetrace() override {}
};

using Matrix = std::array<std::array<double, 3>, 3>;
struct Vision {
  const char* name;
  Matrix matrix;  // applied to linear RGB
};

// Machado, Oliveira and Fernandes (2009), severity 1.0: full dichromacy.
constexpr Vision kVisions[] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

using Lab = std::array<double, 3>;

double Linear(int dac) {
  const double u = platform::DacTo8(static_cast<std::uint8_t>(dac)) / 255.0;
  return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
}

// CIELAB (D65) of a 6-bit palette colour as the given vision sees it on an sRGB display.
Lab Seen(const PaletteBuffer& palette, int index, const Matrix& m) {
  const auto at = static_cast<std::size_t>(3 * index);
  const double rgb[3] = {Linear(palette[at]), Linear(palette[at + 1]), Linear(palette[at + 2])};
  double s[3];
  for (std::size_t i = 0; i < 3; ++i) {
    s[i] = std::clamp(m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2], 0.0, 1.0);
  }
  const double x = 0.4124564 * s[0] + 0.3575761 * s[1] + 0.1804375 * s[2];
  const double y = 0.2126729 * s[0] + 0.7151522 * s[1] + 0.0721750 * s[2];
  const double z = 0.0193339 * s[0] + 0.1191920 * s[1] + 0.9503041 * s[2];
  auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double DeltaE(const Lab& a, const Lab& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

PaletteBuffer Built(GemColours colours) {
  platform::Screen screen;
  NoRetrace retrace;
  platform::Kit kit(screen, retrace);
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  PaletteBuffer buffer{};
  BuildGamePalette(buffer, kit, colours);
  return buffer;
}

// The closest two gems at one shade for one vision.
struct Closest {
  double deltaE = 1e9;
  int a = 0, b = 0;
};
Closest ClosestPair(const PaletteBuffer& palette, const Vision& vision, int shade) {
  Closest closest;
  for (int a = 1; a <= 9; ++a) {
    for (int b = a + 1; b <= 9; ++b) {
      const double d =
          DeltaE(Seen(palette, 16 * a + shade, vision.matrix), Seen(palette, 16 * b + shade, vision.matrix));
      if (d < closest.deltaE) closest = {d, a, b};
    }
  }
  return closest;
}

constexpr int kShades[] = {0, 8, 15};  // the ramp's dark end, middle and bright end
constexpr double kApart = 15.0;

// Every pair of the nine gems, at each shade, for each vision, at least ΔE 15 apart.
TEST(ColourVisionTest, SafeGemsStayApartForEveryVision) {
  const PaletteBuffer safe = Built(GemColours::Safe);
  for (const Vision& vision : kVisions) {
    for (int shade : kShades) {
      for (int a = 1; a <= 9; ++a) {
        for (int b = a + 1; b <= 9; ++b) {
          const double d = DeltaE(Seen(safe, 16 * a + shade, vision.matrix), Seen(safe, 16 * b + shade, vision.matrix));
          EXPECT_GE(d, kApart) << vision.name << ", shade " << shade << ": gems " << a << " and " << b;
        }
      }
    }
  }
}

// Every safe gem, at every shade a 24-pixel cell shows (0 at the rim to 11 at the centre),
// at least ΔE 15 from both stripes of the board and its plain look, for each vision: no gem
// sinks into the board behind it.
TEST(ColourVisionTest, SafeGemsStandOutFromTheBoardForEveryVision) {
  const PaletteBuffer safe = Built(GemColours::Safe);
  constexpr int kShownShades = 24 / 2;
  for (const Vision& vision : kVisions) {
    for (int board : {kColourOddColumn, kColourPlain}) {  // the plain board is the even stripe's colour
      const Lab behind = Seen(safe, board, vision.matrix);
      for (int v = 1; v <= 9; ++v) {
        for (int shade = 0; shade < kShownShades; ++shade) {
          EXPECT_GE(DeltaE(Seen(safe, 16 * v + shade, vision.matrix), behind), kApart)
              << vision.name << ": gem " << v << ", shade " << shade << " on colour " << board;
        }
      }
    }
  }
}

// The measure itself, against the board: the standard red stands out from the stripes, while
// the vermillion the safe set once had sank into the dark stripe for normal vision.
TEST(ColourVisionTest, TheBoardMeasureFindsAGemThatSinksIntoTheStripes) {
  const PaletteBuffer standard = Built(GemColours::Standard);
  const Matrix& normal = kVisions[0].matrix;
  EXPECT_GT(DeltaE(Seen(standard, 16 + 8, normal), Seen(standard, kColourPlain, normal)), 20.0);
  PaletteBuffer vermillion = standard;
  const int old[3] = {16 + ((44 - 16) * 5 + 7) / 15, 6 + ((21 - 6) * 5 + 7) / 15, 2};  // its shade 5
  for (std::size_t c = 0; c < 3; ++c) vermillion[3 * 20 + c] = static_cast<std::uint8_t>(old[c]);
  EXPECT_LT(DeltaE(Seen(vermillion, 20, normal), Seen(vermillion, kColourPlain, normal)), 7.0);
}

// The measure itself: the standard gems are the ones players confuse, so the same simulation
// finds pairs there far below the mark (blue and magenta for a deuteranope in the middle,
// green and orange for a protanope at the bright end, and red and orange at the dark end,
// which share their darkest shade).
TEST(ColourVisionTest, TheSimulationFindsTheStandardGemsConfusions) {
  const PaletteBuffer standard = Built(GemColours::Standard);
  struct Known {
    int vision, shade, a, b;
    double below;
  };
  for (const Known& k : {Known{2, 8, 4, 8, 1.5}, Known{1, 15, 3, 5, 3.0}, Known{0, 0, 1, 5, 0.01}}) {
    const Closest closest = ClosestPair(standard, kVisions[k.vision], k.shade);
    EXPECT_EQ(closest.a, k.a) << kVisions[k.vision].name;
    EXPECT_EQ(closest.b, k.b) << kVisions[k.vision].name;
    EXPECT_LT(closest.deltaE, k.below) << kVisions[k.vision].name;
  }
}

// The safe ramps keep the gems' shape: from the darkest shade at the rim to the brightest, no
// component ever falls, and the lightness rises by a good step from end to end. All else of
// the palette is as the standard one.
TEST(ColourVisionTest, SafeRampsRiseFromDarkToBrightAndNothingElseChanges) {
  const PaletteBuffer safe = Built(GemColours::Safe), standard = Built(GemColours::Standard);
  const Matrix& normal = kVisions[0].matrix;
  for (int v = 1; v <= 9; ++v) {
    for (int s = 1; s < 16; ++s) {
      for (int c = 0; c < 3; ++c) {
        const auto at = static_cast<std::size_t>(3 * (16 * v + s) + c);
        EXPECT_GE(safe[at], safe[at - 3]) << "gem " << v << ", shade " << s;
      }
    }
    EXPECT_GE(Seen(safe, 16 * v + 15, normal)[0] - Seen(safe, 16 * v, normal)[0], 20.0) << "gem " << v;
  }
  for (std::size_t at = 0; at < safe.size(); ++at) {
    if (at >= 3 * 16 && at < 3 * 160) continue;
    EXPECT_EQ(safe[at], standard[at]) << "byte " << at;
  }
}

}  // namespace
}  // namespace korvane::display
