// The frame in each host's pixel order: the same colours whichever way a host lays them out.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/frame.h"

namespace korvane::platform {
namespace {

// Colour 0 black, 1 the DAC's brightest red, 2 a mid grey-blue, 255 a colour of all three.
IndexedFrame Fixture() {
  // Starts all zero, so every colour not set below stays black; pixel (1, 1) is later expected to
  // be exactly that.
  Palette dac{};
  const std::uint8_t levels[][3] = {{0, 0, 0}, {63, 0, 0}, {10, 20, 31}};
  for (std::size_t k = 0; k < 3; ++k) {
    // Colour k takes bytes 3k to 3k + 2, red first, each a level from 0 to 63.
    for (std::size_t c = 0; c < 3; ++c) dac[3 * k + c] = levels[k][c];
  }
  dac[3 * 255] = 1, dac[3 * 255 + 1] = 32, dac[3 * 255 + 2] = 62;
  IndexedFrame frame;
  ExpandPalette(dac, frame.colours);
  // Indices run row by row. The colours at (1, 0) and (0, 1) differ, so a writer that swapped x
  // and y would be caught.
  frame.indices[0] = 1;
  frame.indices[1] = 2;
  frame.indices[kScreenWidth] = 255;  // (0, 1)
  return frame;
}

// One frame goes through five writers and the same four pixels are looked up in each output, each
// with its own stride and byte order.
TEST(FrameTest, EveryPixelOrderCarriesTheSameColours) {
  const IndexedFrame frame = Fixture();
  // (v * 255 + 31) / 63: 63 -> 255, 10 -> 40, 20 -> 81, 31 -> 125, 1 -> 4, 32 -> 130, 62 -> 251.
  EXPECT_EQ(frame.colours[1], (Rgb{255, 0, 0}));
  EXPECT_EQ(frame.colours[2], (Rgb{40, 81, 125}));
  EXPECT_EQ(frame.colours[255], (Rgb{4, 130, 251}));

  std::vector<std::uint8_t> rgb(kScreenWidth * kScreenHeight * 3), rgba(kScreenWidth * kScreenHeight * 4);
  WriteRgb(frame, rgb);
  WriteRgba(frame, rgba);
  std::array<std::uint8_t, 768> table{};
  WriteColourTableRgb(frame, table);
  // At size 2 nothing is scaled, so the icon is the top left 2x2 pixels of the frame, the ones the
  // fixture sets plus one left at colour 0.
  const std::vector<std::uint32_t> argb = IconArgb(frame, 2);
  const std::vector<std::uint8_t> iconRgba = IconRgba(frame, 2);
  ASSERT_EQ(argb.size(), 4u);
  ASSERT_EQ(iconRgba.size(), 16u);

  struct Pixel {
    int x, y;
    Rgb colour;
    std::uint8_t index;
  };
  for (const Pixel& p : {Pixel{0, 0, {255, 0, 0}, 1}, Pixel{1, 0, {40, 81, 125}, 2}, Pixel{0, 1, {4, 130, 251}, 255},
                         Pixel{1, 1, {0, 0, 0}, 0}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    // The whole frame has a stride of kScreenWidth, the icon below a stride of 2: pixel (0, 1) is
    // number kScreenWidth here but number 2 there.
    const std::size_t at = static_cast<std::size_t>(p.y * kScreenWidth + p.x);
    EXPECT_EQ((Rgb{rgb[3 * at], rgb[3 * at + 1], rgb[3 * at + 2]}), p.colour);
    EXPECT_EQ((Rgb{rgba[4 * at], rgba[4 * at + 1], rgba[4 * at + 2]}), p.colour);
    EXPECT_EQ(rgba[4 * at + 3], 255) << "the canvas is opaque, colour 0 too";
    EXPECT_EQ((Rgb{table[3u * p.index], table[3u * p.index + 1], table[3u * p.index + 2]}), p.colour);
    // The icons: colour 0 is clear, every other colour opaque.
    const std::size_t i = static_cast<std::size_t>(p.y * 2 + p.x);
    const std::uint32_t alpha = p.index == 0 ? 0u : 0xFFu;
    // One word with alpha in the top byte, then red, green, blue: colour 2 gives 0xFF28517D,
    // colour 0 gives 0.
    EXPECT_EQ(argb[i], alpha << 24 | std::uint32_t{p.colour.r} << 16 | std::uint32_t{p.colour.g} << 8 | p.colour.b);
    EXPECT_EQ((Rgb{iconRgba[4 * i], iconRgba[4 * i + 1], iconRgba[4 * i + 2]}), p.colour);
    EXPECT_EQ(iconRgba[4 * i + 3], alpha);
  }
}

TEST(FrameTest, TheIconSizeRuleAndItsLimits) {
  struct Case {
    int size, drawn;
    bool fits;
  };
  // Up to 480 a size is drawn as it is; above that at half, rounded up, so 481 gives 241. 961
  // would need 481 rows, one more than the screen has, and sizes below 1 do not fit either.
  for (const Case c : {Case{1, 1, true}, Case{480, 480, true}, Case{481, 241, true}, Case{512, 256, true},
                       Case{960, 480, true}, Case{961, 481, false}, Case{0, 0, false}, Case{-3, -3, false}}) {
    EXPECT_EQ(IconDrawnSize(c.size), c.drawn) << c.size;
    EXPECT_EQ(IconSizeFits(c.size), c.fits) << c.size;
  }
  const IndexedFrame frame = Fixture();
  // A size that does not fit gives an empty result, not a cropped icon.
  EXPECT_TRUE(IconArgb(frame, 961).empty());
  EXPECT_TRUE(IconRgba(frame, 0).empty());
  // 512 px: each drawn pixel becomes 2x2.
  const std::vector<std::uint32_t> large = IconArgb(frame, 512);
  ASSERT_EQ(large.size(), 512u * 512u);
  // Pixels 0, 1 and 512 (the start of the second row) all come from frame pixel (0, 0), colour 1;
  // pixel 2 comes from (1, 0), colour 2, so it must differ.
  EXPECT_EQ(large[0], large[1]);
  EXPECT_EQ(large[0], large[512]);
  EXPECT_NE(large[0], large[2]);
}

TEST(FrameTest, TheFastPathWritesWhatTheGeneralPathWrites) {
  // Palettes and screens: the fast path (a graphics screen's own pixels, a table of finished
  // pixels) against the general one (the composed frame, colour by colour).
  Palette ramp{}, bright{}, scattered{};
  for (std::size_t k = 0; k < 768; ++k) {
    // k / 3 is the colour number, so the three levels of a colour are equal: greys that start
    // again from black every 64 colours.
    ramp[k] = static_cast<std::uint8_t>(k / 3 % 64);
    bright[k] = 63;
    scattered[k] = static_cast<std::uint8_t>((k * 2654435761u) >> 26);
  }
  struct Case {
    const char* name;
    // Null means the levels are worked out in the loop below.
    const Palette* dac;
    VideoMode mode;
    bool displayOn;
  };
  const Case cases[] = {
      {"the default palette", nullptr, VideoMode::Graphics, true},
      {"a ramp", &ramp, VideoMode::Graphics, true},
      {"all white", &bright, VideoMode::Graphics, true},
      {"scattered colours", &scattered, VideoMode::Graphics, true},
      {"the display off", &scattered, VideoMode::Graphics, false},
      {"the text screen", &scattered, VideoMode::Text, true},
  };
  Screen screen;
  // The row number is added because 7 * 640 * 2 is a multiple of 256: without it every second row
  // would be the same, and a slip of two rows would not show.
  for (std::size_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 640);
  TextPutLine(screen, "Hit any key to return to system");
  for (const Case& c : cases) {
    Palette dac{};
    if (c.dac != nullptr) {
      dac = *c.dac;
    } else {
      for (std::size_t k = 0; k < 768; ++k) dac[k] = static_cast<std::uint8_t>((k * 5) % 64);
    }
    // One screen serves all the cases, so each must set all three fields or it would inherit those
    // of the case before.
    screen.dac = dac;
    screen.mode = c.mode;
    screen.displayOn = c.displayOn;
    auto general = std::make_unique<IndexedFrame>();
    ComposeFrame(screen, *general);
    // The 0xEE fill makes a skipped pixel show: a finished pixel has alpha 255, so an untouched
    // one cannot match.
    std::vector<std::uint8_t> want(kScreenWidth * kScreenHeight * 4), got(want.size(), 0xEE);
    WriteRgba(*general, want);

    // As the hosts do it: a shown graphics screen is its own picture.
    const bool shown = c.mode == VideoMode::Graphics && c.displayOn;
    std::array<Rgb, 256> colours{};
    if (shown) {
      ExpandPalette(screen.dac, colours);
    } else {
      colours = general->colours;
    }
    std::array<std::uint32_t, 256> pixels{};
    for (std::size_t k = 0; k < 256; ++k) pixels[k] = RgbaPixel(colours[k]);
    // Indices and colours must come from the same source: the screen's pixels with its own DAC, or
    // the composed frame's indices with that frame's colours.
    WritePixels32(shown ? screen.pixels.data() : general->indices.data(), pixels, got);
    EXPECT_TRUE(got == want) << c.name;
  }
}

// The page puts only the changed rectangles on its canvas: a part written alone holds the
// whole frame's pixels inside it and leaves every other byte as it was; a part that does not
// lie on the screen writes nothing.
TEST(FrameTest, APartOfTheFrameIsWrittenWhereTheWholeFrameWouldBe) {
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i * 11 + i / 640);
  std::array<std::uint32_t, 256> pixels{};
  // The low byte is 5k modulo 256, which differs for all 256 colours, so no wrong index can give
  // the right pixel. The carry at k = 255 falls into a bit the top byte already has set.
  for (std::uint32_t k = 0; k < 256; ++k) pixels[k] = 0xFF000000u | k * 0x010305u;
  std::vector<std::uint8_t> whole(indices.size() * 4);
  WritePixels32(indices.data(), pixels, whole);
  struct Case {
    ScreenRect part;
    bool written;
  };
  // The part at (624, 464) ends exactly at the screen's corner and is written. One starting at x =
  // 630 would end at 646 and is refused whole, not clipped; so is a part with no width.
  const Case cases[] = {{{0, 0, 16, 16}, true},   {{208, 0, 32, 80}, true},  {{624, 464, 16, 16}, true},
                        {{0, 0, 640, 480}, true}, {{5, 7, 1, 1}, true},      {{630, 0, 16, 16}, false},
                        {{-1, 0, 16, 16}, false}, {{0, 470, 16, 16}, false}, {{10, 10, 0, 5}, false}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(whole.size(), 0xEE);
    WritePixels32Part(indices.data(), pixels, out, c.part);
    long wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const bool inside =
            c.written && x >= c.part.x && x < c.part.x + c.part.w && y >= c.part.y && y < c.part.y + c.part.h;
        const std::size_t at = 4 * static_cast<std::size_t>(y * kScreenWidth + x);
        // Counts every wrong byte, whether missed inside the part or spilled outside it, so each
        // case makes one expectation instead of one per byte.
        for (std::size_t b = 0; b < 4; ++b) wrong += out[at + b] != (inside ? whole[at + b] : 0xEE);
      }
    }
    EXPECT_EQ(wrong, 0) << c.part.x << "," << c.part.y << " " << c.part.w << "x" << c.part.h;
  }
}

}  // namespace
}  // namespace korvane::platform
