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

enum class VideoMode { Text, Graphics };

struct Screen {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  Palette dac{};
  VideoMode mode = VideoMode::Text;
  bool displayOn = true;
  // The text screen: one code-page-437 byte a cell, row by row, and the row the next line goes to.
  std::array<std::uint8_t, kTextColumns * kTextRows> text{};
  int textRow = 0;
  // Raised when what the screen holds really changes (a pixel, a palette entry, the mode, the
  // display switch, the text), never by drawing or loading what is already there: a host
  // presents only a screen whose revision moved.
  std::uint64_t revision = 0;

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
