// What a host shows of the Screen: an indexed 640x480 frame and the 256 colours it uses,
// in eight-bit RGB. The only place six-bit DAC values become eight-bit colour.
#pragma once

#include <array>
#include <cstdint>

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

// The picture the display shows now: the graphics screen through its palette, black while the
// display is off, or the 80x25 text screen (8x14 cells, light grey on black, centred).
void ComposeFrame(const Screen& screen, IndexedFrame& frame);

}  // namespace korvane::platform
