// What a host shows of the Screen: an indexed 640x480 frame and the 256 colours it uses,
// in eight-bit RGB, and that frame as the pixels each host's output takes. The only place
// six-bit DAC values become eight-bit colour and indices become pixels.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/screen.h"

namespace korvane::platform {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct IndexedFrame {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> indices{};
  std::array<Rgb, 256> colours{};
};

// A six-bit DAC level as eight bits: (v * 255 + 31) / 63.
constexpr std::uint8_t DacTo8(std::uint8_t v) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(v & 0x3F) * 255u + 31u) / 63u);
}

// The six-bit DAC palette as eight-bit colours.
void ExpandPalette(const Palette& dac, std::array<Rgb, 256>& colours);

// The picture the display shows now: the graphics screen through its palette, black while the
// display is off, or the 80x25 text screen (8x14 cells, light grey on black, centred).
void ComposeFrame(const Screen& screen, IndexedFrame& frame);

// The frame's colour table as PNG takes it: 256 entries of r, g, b.
void WriteColourTableRgb(const IndexedFrame& frame, std::span<std::uint8_t, 256 * 3> table);

// The frame as 640x480 pixels row by row: three bytes r, g, b each (PNG, comparisons), or
// four bytes r, g, b, 255 each (the browser's canvas). `out` holds at least that many bytes.
void WriteRgb(const IndexedFrame& frame, std::span<std::uint8_t> out);
void WriteRgba(const IndexedFrame& frame, std::span<std::uint8_t> out);

// The canvas's pixel of a colour: the bytes r, g, b, 255 in memory order, as one word.
std::uint32_t RgbaPixel(const Rgb& colour);

// The path a host takes every frame: 640x480 indices, each looked up in a table of finished
// 32-bit pixels (the host rebuilds the table only when colours change) and stored as one word.
// With RgbaPixel of a frame's colours it writes what WriteRgba writes. `out` holds at least
// 640 x 480 x 4 bytes.
void WritePixels32(const std::uint8_t* indices, const std::array<std::uint32_t, 256>& pixels,
                   std::span<std::uint8_t> out);
// WritePixels32 of one rectangle of the frame: only its pixels are written, where the whole
// frame's write puts them.
void WritePixels32Part(const std::uint8_t* indices, const std::array<std::uint32_t, 256>& pixels,
                       std::span<std::uint8_t> out, const ScreenRect& part);

// The program's icon is drawn at the screen's top left in a square of this side: the icon's
// own size while it fits on the screen; a larger one (512 px) at half its size, rounded up,
// and scaled up when it is written out.
constexpr int IconDrawnSize(int size) { return size <= kScreenHeight ? size : (size + 1) / 2; }
// Whether an icon of this size can be drawn at all: at least one pixel, and its drawn square
// on the screen.
constexpr bool IconSizeFits(int size) { return size >= 1 && IconDrawnSize(size) <= kScreenHeight; }

// The icon drawn at the frame's top left as size x size pixels, each the nearest drawn pixel,
// colour 0 transparent: four bytes r, g, b, a each (PNG), or one 0xAARRGGBB word each (the
// window's icon). Empty when the size does not fit (IconSizeFits).
std::vector<std::uint8_t> IconRgba(const IndexedFrame& frame, int size);
std::vector<std::uint32_t> IconArgb(const IndexedFrame& frame, int size);

}  // namespace korvane::platform
