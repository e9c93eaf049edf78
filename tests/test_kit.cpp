// The software graphics kit: figures, clipping, text and palette loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "platform/font.h"
#include "platform/frame.h"
#include "platform/kit.h"
#include "platform/shown_screen.h"

// Counts allocations, so a test can show a figure is drawn without one.
namespace {
std::atomic<long> allocations{0};
}  // namespace

// g++ cannot see that these two replace the pair, and warns of a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace korvane::platform {
namespace {

class CountingRetrace final : public RetraceSource {
 public:
  void WaitRetrace() override { ++count; }
  int count = 0;
};

struct KitTest : ::testing::Test {
  KitTest() {
    kit.KitDetectAdapter();
    kit.KitSetMode640x480();
  }
  int CountColour(int colour) const {
    return static_cast<int>(std::count(screen.pixels.begin(), screen.pixels.end(), static_cast<std::uint8_t>(colour)));
  }
  Screen screen;
  CountingRetrace retrace;
  Kit kit{screen, retrace};
};

TEST(KitModeTest, ModeSetNeedsADetectedAdapterThenClearsAndLoadsTheDefaultPalette) {
  Screen screen;
  CountingRetrace retrace;
  Kit kit(screen, retrace);
  screen.pixels.fill(7);
  EXPECT_EQ(kit.KitQueryAdapter(), 0);
  EXPECT_EQ(kit.KitSetMode640x480(), 0);
  EXPECT_EQ(screen.mode, VideoMode::Text);
  EXPECT_EQ(screen.pixels[0], 7);

  EXPECT_NE(kit.KitDetectAdapter(), 0);
  EXPECT_GE(kit.KitQueryAdapter(), 512);
  EXPECT_EQ(kit.KitSetMode640x480(), 1);
  EXPECT_EQ(screen.mode, VideoMode::Graphics);
  EXPECT_EQ(kit.KitMaxY(), 479);
  EXPECT_TRUE(std::all_of(screen.pixels.begin(), screen.pixels.end(), [](auto p) { return p == 0; }));
  EXPECT_EQ(screen.dac[0], 0);
  EXPECT_EQ(screen.dac[1], 0);
  EXPECT_EQ(screen.dac[2], 0);
  EXPECT_EQ(retrace.count, 0);
}

TEST_F(KitTest, FillBoxIncludesBothCornersInEitherOrder) {
  kit.KitFillBox(DrawMode::Set, 9, 10, 20, 5, 15);
  EXPECT_EQ(CountColour(9), 6 * 6);
  EXPECT_EQ(screen.Pixel(5, 15), 9);
  EXPECT_EQ(screen.Pixel(10, 20), 9);
  EXPECT_EQ(screen.Pixel(4, 15), 0);
  EXPECT_EQ(screen.Pixel(11, 20), 0);
  EXPECT_EQ(screen.Pixel(5, 21), 0);
}

TEST_F(KitTest, FiguresAreClippedAtEveryEdge) {
  struct Box {
    int x1, y1, x2, y2, pixels;
  };
  const Box boxes[] = {
      {-5, -5, 2, 2, 9},                // top left
      {637, -3, 700, 1, 3 * 2},         // top right
      {-9, 477, 0, 999, 1 * 3},         // bottom left
      {630, 470, 2000, 2000, 10 * 10},  // bottom right
      {-100, -100, 1000, 1000, 640 * 480},
      {-10, -10, -1, -1, 0},  // wholly off screen
      {640, 0, 700, 479, 0},
  };
  for (const Box& b : boxes) {
    kit.KitFillBox(DrawMode::Set, 0, 0, 0, 639, 479);
    kit.KitFillBox(DrawMode::Set, 3, b.x1, b.y1, b.x2, b.y2);
    EXPECT_EQ(CountColour(3), b.pixels) << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2;
  }
  // A disc over the corner keeps its quarter; a line off the edge keeps its visible part.
  kit.KitFillBox(DrawMode::Set, 0, 0, 0, 639, 479);
  kit.KitDrawCircle(DrawMode::Set, 4, 0, 0, 11);
  EXPECT_EQ(CountColour(4), 115);  // rows 0..11, each from x 0 to its reach
  kit.KitFillBox(DrawMode::Set, 0, 0, 0, 639, 479);
  kit.KitDrawLine(DrawMode::Set, 6, -10, 5, 10, 5);
  EXPECT_EQ(CountColour(6), 11);
}

TEST_F(KitTest, DiscIsOneSpanPerRowOfAMidpointCircle) {
  kit.KitDrawCircle(DrawMode::Set, 1, 100, 100, 0);
  EXPECT_EQ(CountColour(1), 1);
  EXPECT_EQ(screen.Pixel(100, 100), 1);

  kit.KitDrawCircle(DrawMode::Set, 2, 200, 100, 1);  // a plus of five pixels
  EXPECT_EQ(CountColour(2), 5);
  for (auto [x, y] : {std::pair{200, 99}, {199, 100}, {200, 100}, {201, 100}, {200, 101}}) {
    EXPECT_EQ(screen.Pixel(x, y), 2);
  }

  kit.KitDrawCircle(DrawMode::Set, 3, 300, 100, -1);
  EXPECT_EQ(CountColour(3), 0);

  // Radius 11, the largest disc of a 24-pixel gem: span reach by row distance 0..11.
  const int expected[12] = {11, 11, 11, 11, 10, 10, 9, 8, 8, 6, 5, 3};
  int reach[12];
  DiscHalfWidths(11, reach);
  EXPECT_TRUE(std::equal(reach, reach + 12, expected));
  kit.KitDrawCircle(DrawMode::Set, 4, 400, 100, 11);
  for (int dy = -11; dy <= 11; ++dy) {
    int r = expected[dy < 0 ? -dy : dy];
    EXPECT_EQ(screen.Pixel(400 - r, 100 + dy), 4) << dy;
    EXPECT_EQ(screen.Pixel(400 + r, 100 + dy), 4) << dy;
    EXPECT_EQ(screen.Pixel(400 - r - 1, 100 + dy), 0) << dy;
    EXPECT_EQ(screen.Pixel(400 + r + 1, 100 + dy), 0) << dy;
  }
  EXPECT_EQ(screen.Pixel(400, 88), 0);
  EXPECT_EQ(screen.Pixel(400, 112), 0);
}

TEST_F(KitTest, XorDiscPaintsEveryPixelOnce) {
  kit.KitDrawCircle(DrawMode::Xor, 0x0F, 100, 100, 11);
  kit.KitDrawCircle(DrawMode::Set, 0x0F, 300, 100, 11);
  int xorPixels = 0, setPixels = 0;
  for (int y = 80; y < 120; ++y) {
    for (int x = 80; x < 120; ++x) xorPixels += screen.Pixel(x, y) == 0x0F;
    for (int x = 280; x < 320; ++x) setPixels += screen.Pixel(x, y) == 0x0F;
  }
  EXPECT_EQ(xorPixels, setPixels);
}

TEST_F(KitTest, DiscRowsMatchTheHalfWidthsInBothModesWithoutAllocating) {
  // Every radius a disc of the game or the title can have, and more: drawn rows against the
  // half-widths, each pixel painted once (XOR of a fresh screen equals Set), and no allocation.
  std::vector<int> reach(401);
  for (DrawMode mode : {DrawMode::Set, DrawMode::Xor}) {
    for (int radius = 0; radius <= 400; ++radius) {
      screen.pixels.fill(0);
      const long before = allocations.load();
      kit.KitDrawCircle(mode, 0x5A, 320, 240, radius);
      ASSERT_EQ(allocations.load(), before) << radius;
      DiscHalfWidths(radius, reach.data());
      std::vector<std::uint8_t> want(screen.pixels.size(), 0);
      for (int dy = -radius; dy <= radius; ++dy) {
        const int r = reach[static_cast<std::size_t>(dy < 0 ? -dy : dy)], y = 240 + dy;
        if (y < 0 || y >= kScreenHeight) continue;
        for (int x = std::max(0, 320 - r); x <= std::min(kScreenWidth - 1, 320 + r); ++x) {
          want[static_cast<std::size_t>(y * kScreenWidth + x)] = 0x5A;
        }
      }
      ASSERT_TRUE(std::equal(want.begin(), want.end(), screen.pixels.begin())) << "radius " << radius;
    }
  }
  // Far beyond the screen: clipped, no overflow, the whole screen covered.
  kit.KitDrawCircle(DrawMode::Set, 9, 320, 240, 200000);
  EXPECT_EQ(CountColour(9), kScreenWidth * kScreenHeight);
}

// A screen of varied pixels, so a fill or a disc that leaves one out, or writes one too
// many, shows.
void Scatter(Screen& screen, unsigned seed) {
  for (std::size_t i = 0; i < screen.pixels.size(); ++i)
    screen.pixels[i] = static_cast<std::uint8_t>((i * 2654435761u + seed) >> 13);
}

TEST_F(KitTest, FillsOfEveryWidthSetExactlyTheirBoxAndNoteWhereTheyDrew) {
  // Rows short and long (each width is filled its own way), at the edges and inside; each box
  // against a pixel-by-pixel fill. The screen's drawn box is the clipped box itself, so what
  // a host compares before it presents covers the fill and no more.
  struct Box {
    int x1, y1, x2, y2;
  };
  std::vector<Box> boxes;
  for (int width = 1; width <= 40; ++width) boxes.push_back({100, 50 + width, 100 + width - 1, 60 + 2 * width});
  for (Box b : {Box{0, 0, 480, 480}, Box{0, 0, 639, 479}, Box{-3, 470, 17, 479}, Box{620, -5, 639, 3},
                Box{625, 100, 700, 101}, Box{-50, 200, 4, 200}, Box{1, 1, 481, 23}}) {
    boxes.push_back(b);
  }
  for (const Box& b : boxes) {
    Scatter(screen, static_cast<unsigned>(b.x2 * 7 + b.y1));
    Screen want = screen;
    for (int y = std::max(b.y1, 0); y <= std::min(b.y2, kScreenHeight - 1); ++y) {
      for (int x = std::max(b.x1, 0); x <= std::min(b.x2, kScreenWidth - 1); ++x) want.Pixel(x, y) = 0xA7;
    }
    const std::uint64_t start = screen.revision;
    screen.drawn.Clear();
    kit.KitFillBox(DrawMode::Set, 0xA7, b.x1, b.y1, b.x2, b.y2);
    ASSERT_TRUE(screen.pixels == want.pixels) << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2;
    EXPECT_NE(screen.revision, start) << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2;
    EXPECT_EQ(screen.drawn.left, std::max(b.x1, 0));
    EXPECT_EQ(screen.drawn.top, std::max(b.y1, 0));
    EXPECT_EQ(screen.drawn.right, std::min(b.x2, kScreenWidth - 1));
    EXPECT_EQ(screen.drawn.bottom, std::min(b.y2, kScreenHeight - 1));
  }
  // Wholly off the screen: nothing drawn, nothing noted.
  const std::uint64_t start = screen.revision;
  screen.drawn.Clear();
  kit.KitFillBox(DrawMode::Set, 3, 640, 0, 700, 10);
  kit.KitFillBox(DrawMode::Set, 3, -9, -9, -1, 100);
  EXPECT_EQ(screen.revision, start);
  EXPECT_TRUE(screen.drawn.Empty());
}

TEST_F(KitTest, NestedDiscsAreTheDiscsDrawnInTurn) {
  struct Case {
    const char* name;
    int first, x, y, outer, count;
  };
  const Case cases[] = {
      {"a gem cell", 16 * 5, 12, 12, 11, 12},
      {"a gem in the board's far corner", 16 * 9, 468, 468, 11, 12},
      {"clipped at the top left", 32, 3, -4, 11, 12},
      {"clipped at the bottom right", 48, 636, 478, 11, 12},
      {"wholly off the screen", 48, -40, 100, 11, 12},
      {"more discs than radii", 7, 200, 200, 5, 10},
      {"fewer discs than radii", 7, 200, 200, 15, 3},
      {"colours past 255 wrap", 250, 300, 300, 11, 12},
      {"radius 0", 9, 50, 50, 0, 1},
      {"no discs", 9, 50, 50, 11, 0},
      {"a negative radius", 9, 50, 50, -1, 3},
      {"the largest kept worked out", 100, 320, 240, 31, 32},
      {"larger than those kept", 100, 320, 240, 60, 40},
  };
  for (const Case& c : cases) {
    Scatter(screen, static_cast<unsigned>(c.first + c.x));
    Screen want = screen;
    Kit reference(want, retrace);
    reference.KitDetectAdapter();
    for (int i = 0; i < c.count; ++i) reference.KitDrawCircle(DrawMode::Set, c.first + i, c.x, c.y, c.outer - i);
    const Screen before = screen;
    const std::uint64_t start = screen.revision;
    screen.drawn.Clear();
    kit.DrawNestedDiscs(c.first, c.x, c.y, c.outer, c.count);
    EXPECT_TRUE(screen.pixels == want.pixels) << c.name;
    // Every pixel that changed lies in the drawn box, and drawing raised the revision.
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (screen.Pixel(x, y) == before.Pixel(x, y)) continue;
        EXPECT_NE(screen.revision, start) << c.name;
        ASSERT_TRUE(x >= screen.drawn.left && x <= screen.drawn.right && y >= screen.drawn.top &&
                    y <= screen.drawn.bottom)
            << c.name << ": " << x << "," << y;
      }
    }
    // Drawn again (now from what was worked out the first time): the same pixels. Discs too
    // large to keep are drawn in turn, each over the last, as KitDrawCircle draws them.
    kit.DrawNestedDiscs(c.first, c.x, c.y, c.outer, c.count);
    EXPECT_TRUE(screen.pixels == want.pixels) << c.name;
  }
  // Many different sets in turn: each still right once others have taken its place.
  for (int round = 0; round < 2; ++round) {
    for (int first = 0; first < 80; ++first) {
      Scatter(screen, static_cast<unsigned>(first));
      Screen want = screen;
      Kit reference(want, retrace);
      for (int i = 0; i < 12; ++i) reference.KitDrawCircle(DrawMode::Set, first + i, 100, 100, 11 - i);
      kit.DrawNestedDiscs(first, 100, 100, 11, 12);
      ASSERT_TRUE(screen.pixels == want.pixels) << "set " << first << ", round " << round;
    }
  }
}

TEST_F(KitTest, OnlyRealChangesShowAsChanges) {
  // Each operation twice: the first changes the screen, the second draws what is there. Both
  // raise the revision when they draw (the kit does not read before it writes); what a host
  // shows tells them apart.
  struct Case {
    const char* name;
    std::function<void()> draw;
    bool secondChanges;
  };
  Palette palette = DefaultPalette();
  palette[3 * 200] = 40;
  const std::vector<Case> cases = {
      {"fill box", [&] { kit.KitFillBox(DrawMode::Set, 3, 10, 10, 50, 50); }, false},
      {"disc", [&] { kit.KitDrawCircle(DrawMode::Set, 4, 100, 100, 20); }, false},
      {"line", [&] { kit.KitDrawLine(DrawMode::Set, 5, 0, 0, 300, 200); }, false},
      {"text", [&] { kit.KitDrawText(DrawMode::Set, 6, 0, "Korvane", 200, 300); }, false},
      {"XOR fill flips back and forth", [&] { kit.KitFillBox(DrawMode::Xor, 0x81, 0, 400, 639, 479); }, true},
      {"palette entry 200 changed", [&] { kit.KitWritePalette(palette, 0, 255); }, false},
      {"screen off", [&] { kit.KitScreenOff(); }, false},
      {"screen on", [&] { kit.KitScreenOn(); }, false},
  };
  ShownScreen shown;
  shown.Remember(screen);
  for (const Case& c : cases) {
    const std::uint64_t start = screen.revision;
    c.draw();
    EXPECT_NE(screen.revision, start) << c.name;
    EXPECT_TRUE(shown.Differs(screen)) << c.name;
    shown.Remember(screen);
    c.draw();
    EXPECT_EQ(shown.Differs(screen), c.secondChanges) << c.name;
    shown.Remember(screen);
  }
  // Nothing is drawn at all: XOR with 0, a figure wholly off the screen, a blend to itself.
  const std::uint64_t start = screen.revision;
  kit.KitFillBox(DrawMode::Xor, 0, 0, 0, 639, 479);
  kit.KitDrawCircle(DrawMode::Set, 7, -500, -500, 10);
  kit.KitBlendPalette(palette, palette, 0, 255, 99);
  EXPECT_EQ(screen.revision, start);
}

TEST_F(KitTest, LineIncludesBothEnds) {
  kit.KitDrawLine(DrawMode::Set, 7, 20, 11, 4, 11);
  EXPECT_EQ(CountColour(7), 17);
  EXPECT_EQ(screen.Pixel(4, 11), 7);
  EXPECT_EQ(screen.Pixel(20, 11), 7);
  kit.KitDrawLine(DrawMode::Set, 8, 50, 50, 50, 50);
  EXPECT_EQ(CountColour(8), 1);
  kit.KitDrawLine(DrawMode::Set, 9, 60, 60, 64, 64);
  EXPECT_EQ(CountColour(9), 5);
  EXPECT_EQ(screen.Pixel(62, 62), 9);
}

TEST_F(KitTest, TextModeOneStoresBothColoursModeTwoXorsThem) {
  kit.KitFillBox(DrawMode::Set, 9, 0, 0, 639, 479);
  kit.KitDrawText(DrawMode::Set, 5, 0, "A", 16, 28);
  kit.KitDrawText(DrawMode::Xor, 5, 0, "A", 116, 28);
  const auto& glyph = kFont437['A'];
  int ink = 0;
  for (int gy = 0; gy < kGlyphHeight; ++gy) {
    for (int gx = 0; gx < kGlyphWidth; ++gx) {
      bool on = (glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx)) != 0;
      ink += on;
      EXPECT_EQ(screen.Pixel(16 + gx, 28 + gy), on ? 5 : 0);
      EXPECT_EQ(screen.Pixel(116 + gx, 28 + gy), on ? (9 ^ 5) : 9);  // background 0 leaves pixels
    }
  }
  EXPECT_GT(ink, 10);
  EXPECT_EQ(screen.Pixel(15, 28), 9);
  EXPECT_EQ(screen.Pixel(24, 28), 9);
}

TEST_F(KitTest, TextDrawsAtMost128Characters) {
  std::string text(130, 'X');
  const int x = -8 * 100;  // characters 100..129 would land on x 0..239
  kit.KitDrawText(DrawMode::Set, 1, 2, text, x, 0);
  EXPECT_NE(screen.Pixel(223, 0), 0);  // character 127, background or ink
  EXPECT_EQ(screen.Pixel(224, 0), 0);  // character 128 is not drawn
  EXPECT_EQ(screen.Pixel(239, 5), 0);
}

TEST(FontTest, CodePage437Order) {
  auto empty = [](const auto& g) { return std::all_of(g.begin(), g.end(), [](auto b) { return b == 0; }); };
  EXPECT_TRUE(empty(kFont437[' ']));
  EXPECT_TRUE(empty(kFont437[0]));
  EXPECT_FALSE(empty(kFont437['A']));
  // 0xA0 is "á": the "a" with an accent above it, so its top rows have ink where "a" has none.
  const auto& a = kFont437['a'];
  const auto& aAcute = kFont437[0xA0];
  EXPECT_NE(a, aAcute);
  int extraTop = 0;
  for (int row = 0; row < 5; ++row)
    extraTop += aAcute[static_cast<std::size_t>(row)] != 0 && a[static_cast<std::size_t>(row)] == 0;
  EXPECT_GT(extraTop, 0);
  EXPECT_EQ(std::vector(aAcute.begin() + 7, aAcute.end()), std::vector(a.begin() + 7, a.end()));
}

TEST_F(KitTest, PaletteLoadsWaitForTwoRetracesAndRefuseBadRanges) {
  Palette buffer{};
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i % 64);
  Palette before = screen.dac;
  struct Range {
    int first, last;
  };
  for (Range bad : {Range{-1, 10}, Range{10, 9}, Range{0, 256}, Range{256, 256}}) {
    kit.KitWritePalette(buffer, bad.first, bad.last);
    Palette read{};
    kit.KitReadPalette(read, bad.first, bad.last);
    EXPECT_EQ(read, Palette{});
  }
  EXPECT_EQ(screen.dac, before);
  EXPECT_EQ(retrace.count, 0);

  kit.KitWritePalette(buffer, 5, 5);
  EXPECT_EQ(retrace.count, 2);
  Palette read{};
  kit.KitReadPalette(read, 0, 255);
  EXPECT_EQ(read[15], buffer[15]);
  EXPECT_EQ(read[14], before[14]);
  EXPECT_EQ(read[18], before[18]);

  kit.KitWritePalette(buffer, 0, 255);
  EXPECT_EQ(retrace.count, 4);
  EXPECT_EQ(screen.dac, buffer);
}

TEST_F(KitTest, BlendPaletteFormulaAndItsEnds) {
  Palette a{}, b{};
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<std::uint8_t>(i % 64);
    b[i] = static_cast<std::uint8_t>(63 - i % 61);
  }
  kit.KitBlendPalette(a, b, 0, 255, 0);
  EXPECT_EQ(screen.dac, a);
  kit.KitBlendPalette(a, b, 0, 255, 255);  // the last step of a transition
  EXPECT_EQ(screen.dac, b);
  kit.KitBlendPalette(a, b, 0, 255, 256);
  EXPECT_EQ(screen.dac, b);
  int loads = retrace.count;
  kit.KitBlendPalette(a, a, 0, 255, 257);
  kit.KitBlendPalette(a, a, 0, 255, -1);
  EXPECT_EQ(screen.dac, b);
  EXPECT_EQ(retrace.count, loads);

  EXPECT_EQ(BlendComponent(63, 0, 128), 31);  // 0 + 31 - 0
  EXPECT_EQ(BlendComponent(0, 63, 128), 32);  // 63 + 0 - 31
  EXPECT_EQ(BlendComponent(10, 20, 1), 20 + 9 - 19);
  for (int x = 0; x < 64; ++x) {
    for (int y = 0; y < 64; ++y) EXPECT_EQ(BlendComponent(x, y, 255), y);
  }
}

TEST_F(KitTest, ScreenOffOnAndTextMode) {
  kit.KitFillBox(DrawMode::Set, 3, 0, 0, 9, 9);
  kit.KitScreenOff();
  EXPECT_FALSE(screen.displayOn);
  kit.KitFillBox(DrawMode::Set, 4, 0, 0, 4, 4);  // drawing goes on while blanked
  kit.KitScreenOn();
  EXPECT_TRUE(screen.displayOn);
  EXPECT_EQ(screen.Pixel(0, 0), 4);
  EXPECT_EQ(screen.Pixel(9, 9), 3);
  kit.KitSetTextMode();
  EXPECT_EQ(screen.mode, VideoMode::Text);
}

}  // namespace
}  // namespace korvane::platform

namespace korvane::platform {
namespace {

TEST(PresentTest, DacLevelsToEightBits) {
  for (int v = 0; v < 64; ++v) {
    int nearest = (v * 255 * 2 + 63) / (63 * 2);  // v * 255 / 63, rounded to nearest
    EXPECT_EQ(DacTo8(static_cast<std::uint8_t>(v)), nearest) << v;
    if (v > 0) {
      EXPECT_GT(DacTo8(static_cast<std::uint8_t>(v)), DacTo8(static_cast<std::uint8_t>(v - 1)));
    }
  }
  EXPECT_EQ(DacTo8(0), 0);
  EXPECT_EQ(DacTo8(63), 255);
  EXPECT_EQ(DacTo8(32), 130);
}

}  // namespace
}  // namespace korvane::platform
