// The emulated display: 640x480 bytes of palette indices, the 256-entry six-bit DAC palette,
// whether the picture is shown, and the 80x25 text screen the program returns to.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvane::platform {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

// 256 entries of red, green and blue, six-bit values, entry k at bytes 3k..3k + 2.
using Palette = std::array<std::uint8_t, 768>;

// A rectangle of the 640x480 picture: x, y its top left pixel, w x h pixels.
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Where pixels may have been drawn: every pixel drawn since it was last cleared lies in
// columns left..right of rows top..bottom. Empty when right < left.
struct DrawnBox {
  int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  void Add(int x1, int y1, int x2, int y2) {
    left = x1 < left ? x1 : left;
    top = y1 < top ? y1 : top;
    right = x2 > right ? x2 : right;
    bottom = y2 > bottom ? y2 : bottom;
  }
  void Clear() { *this = DrawnBox{}; }
};

enum class VideoMode { Text, Graphics };

struct Screen {
  // On a cache line's edge, so the rows' 16-byte stores never straddle two lines.
  alignas(64) std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  Palette dac{};
  VideoMode mode = VideoMode::Text;
  bool displayOn = true;
  // The text screen: one code-page-437 byte a cell, row by row, and the row the next line goes to.
  std::array<std::uint8_t, kTextColumns * kTextRows> text{};
  int textRow = 0;
  // Raised whenever pixels are drawn (they may be the ones already there: the kit writes
  // without reading first) and when a palette entry, the mode, the display switch or the text
  // really changes; loading the palette that is there leaves it. A host presents only a screen
  // whose revision moved, and then only what ShownScreen finds changed.
  std::uint64_t revision = 0;
  // Where the kit has drawn since the host's ShownScreen last took the picture in.
  DrawnBox drawn;

  std::uint8_t& Pixel(int x, int y) {
    return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
  }
  std::uint8_t Pixel(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
  }
};

// Writes one line on the text screen below the last one, scrolling up when the screen is full.
// Fatal error reports use it after the switch to text mode.
void TextPutLine(Screen& screen, std::string_view line);

// Clears the text screen and puts the next line at the top.
void TextClear(Screen& screen);

}  // namespace korvane::platform
