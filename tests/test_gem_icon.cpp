// The icon written by `korvane --icon`: one shaded gem on a transparent square, at every size
// the package installs, the 512 px one scaled up from a half-size drawing.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/board_draw.h"
#include "display/gem_icon.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/png_image.h"
#include "platform/frame.h"
#include "platform/kit.h"

namespace korvane::display {
namespace {

namespace fs = std::filesystem;

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  // Red, green, blue and alpha of one pixel as 0xRRGGBBAA.
  std::uint32_t At(int x, int y) const {
    const std::uint8_t* p = &rgba[static_cast<std::size_t>(y * width + x) * 4];
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
  }
};

RgbaImage ReadRgba(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  RgbaImage out;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return out;
  }
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    png_image_free(&image);
  }
  return out;
}

// Draws the icon as `korvane --icon` does and reads the written PNG back.
RgbaImage WriteAndRead(int size) {
  platform::Screen screen;
  hosts::headless::HeadlessHost host({}, 0.0);
  platform::Kit kit(screen, host);
  Settings settings;
  PaletteBuffer palette{};
  InitDisplay(settings, palette, kit);
  DrawGemIcon(kit, size);
  platform::IndexedFrame frame;
  platform::ComposeFrame(screen, frame);
  const fs::path path =
      fs::temp_directory_path() / ("korvane-icon-" + std::to_string(::getpid()) + "-" + std::to_string(size) + ".png");
  const platform::FileResult written = hosts::headless::WriteIconPng(path.string(), frame, size);
  EXPECT_TRUE(written) << written.cause;
  RgbaImage image = ReadRgba(path);
  fs::remove(path);
  return image;
}

// The eight-bit colour of one entry of the game palette.
std::uint32_t PaletteColour(int index) {
  platform::Screen screen;
  hosts::headless::HeadlessHost host({}, 0.0);
  platform::Kit kit(screen, host);
  Settings settings;
  PaletteBuffer palette{};
  InitDisplay(settings, palette, kit);
  platform::IndexedFrame frame;
  platform::ComposeFrame(screen, frame);
  const platform::Rgb& c = frame.colours[static_cast<std::size_t>(index)];
  return static_cast<std::uint32_t>(c.r) << 24 | static_cast<std::uint32_t>(c.g) << 16 |
         static_cast<std::uint32_t>(c.b) << 8 | 0xFF;
}

TEST(GemIconTest, EachSizeIsOneGemDarkAtTheRimBrightInTheMiddleWithClearCorners) {
  // The rim is the ramp's darkest shade; the centre one of its two brightest (a 16 px gem has
  // eight rings, so it skips every other shade and ends on the second brightest).
  const std::uint32_t rim = PaletteColour(64), bright = PaletteColour(78), brightest = PaletteColour(79);
  ASSERT_NE(rim, bright);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 255, 256, 480, 512}) {
    SCOPED_TRACE(size);
    RgbaImage icon = WriteAndRead(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    const int last = size - 1, mid = size / 2;
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
      EXPECT_EQ(icon.At(x, y) & 0xFF, 0u) << "corner " << x << "," << y;
    }
    EXPECT_TRUE(icon.At(mid, mid) == bright || icon.At(mid, mid) == brightest) << std::hex << icon.At(mid, mid);
    // The outermost ring touches the second row and column from each edge's middle.
    const int edge = size > platform::kScreenHeight ? 2 : 1;
    EXPECT_EQ(icon.At(mid, edge), rim);
    EXPECT_EQ(icon.At(edge, mid), rim);
    EXPECT_EQ(icon.At(mid, edge - 1) & 0xFF, 0u);
  }
}

TEST(GemIconTest, TheLargestIconIsTheHalfSizeOneWithEveryPixelDoubled) {
  ASSERT_EQ(GemIconDrawnSize(480), 480);
  ASSERT_EQ(GemIconDrawnSize(512), 256);
  RgbaImage half = WriteAndRead(256), full = WriteAndRead(512);
  ASSERT_EQ(full.width, 512);
  std::size_t differing = 0;
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) differing += full.At(x, y) != half.At(x / 2, y / 2);
  }
  EXPECT_EQ(differing, 0u);
}

TEST(GemIconTest, AnIconTooLargeForTheScreenIsRefusedNotReadPastTheFrame) {
  platform::IndexedFrame frame;
  const platform::FileResult tooLarge = hosts::headless::WriteIconPng("/dev/null", frame, 961);
  EXPECT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.cause, "the icon is too large to draw");
  EXPECT_FALSE(hosts::headless::WriteIconPng("/dev/null", frame, 0));
}

}  // namespace
}  // namespace korvane::display
