// The picture's place in the window and the scaled write.
#include "hosts/sdl/window_geometry.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/screen.h"

namespace korvane::hosts::sdl {

using namespace platform;  // the screen, the clocks and the host contract of platform/

// For a 1920x1080 output the multiples are 3 across and 2 down; the smaller wins, giving 1280x960
// at (320, 60).
Rect ScaledFrameRect(int outputWidth, int outputHeight) {
  int scale = std::min(outputWidth / kScreenWidth, outputHeight / kScreenHeight);
  int w = kScreenWidth * scale, h = kScreenHeight * scale;
  // A 500x400 output gives scale 0, so w becomes min(500, 533) = 500 and h 375, placed at (0, 12).
  if (scale < 1) {
    // Too small for 1x: keep the 4:3 shape, as large as fits.
    w = std::min(outputWidth, outputHeight * kScreenWidth / kScreenHeight);
    h = w * kScreenHeight / kScreenWidth;
  }
  return Rect{(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

int WindowScaleFor(int usableWidth, int usableHeight) {
  // The floor of 1 means that the result can be larger than a small desktop area.
  return std::max(1, std::min(usableWidth / kScreenWidth, usableHeight / kScreenHeight));
}

bool CoversOutput(const Rect& target, int outputWidth, int outputHeight) {
  return target.x <= 0 && target.y <= 0 && target.x + target.w >= outputWidth && target.y + target.h >= outputHeight;
}

namespace {

// One whole multiple, known at compile time so the repeat is a few plain stores: source
// columns x..x + w - 1 of rows y..y + h - 1, each pixel kScale x kScale.
template <int kScale>
void WriteWhole(const std::uint8_t* indices, const std::uint32_t* table, const ScreenRect& part, std::uint8_t* origin,
                int pitch) {
  // Bytes in one scaled row of the part, not the pitch: the copies below must leave the pixels
  // beside the part alone.
  const auto rowBytes = static_cast<std::size_t>(part.w) * kScale * sizeof(std::uint32_t);
  for (int sy = part.y; sy < part.y + part.h; ++sy) {
    const std::uint8_t* src = indices + static_cast<std::size_t>(sy) * kScreenWidth + part.x;
    // The pitch counts bytes, so the row offset is added before the cast; the column offset is
    // added after it and counts pixels.
    auto* first = reinterpret_cast<std::uint32_t*>(origin + static_cast<std::ptrdiff_t>(sy * kScale) * pitch) +
                  static_cast<std::ptrdiff_t>(part.x) * kScale;
    std::uint32_t* out = first;
    for (int x = 0; x < part.w; ++x) {
      const std::uint32_t pixel = table[src[x]];
      for (int k = 0; k < kScale; ++k) *out++ = pixel;
    }
    // The first output row is already finished, so the other kScale - 1 rows are copies of it and
    // need no table lookups.
    for (int k = 1; k < kScale; ++k) {
      std::memcpy(origin + static_cast<std::ptrdiff_t>(sy * kScale + k) * pitch +
                      static_cast<std::ptrdiff_t>(part.x) * kScale * 4,
                  first, rowBytes);
    }
  }
}

}  // namespace

int WholeScale(const Rect& target) {
  const int scale = target.w / kScreenWidth;
  // The division rounds down, so both sides are checked again: 1300x960 gives 2, but 1280 is not
  // 1300, and the result is 0.
  return scale >= 1 && target.w == kScreenWidth * scale && target.h == kScreenHeight * scale ? scale : 0;
}

Rect ScaledPart(const Rect& target, const ScreenRect& part) {
  const int scale = WholeScale(target);
  if (scale == 0) return target;
  // With a target of 1280x960 at (320, 60), the part at (10, 20) sized 30x40 lands at (340, 100)
  // sized 60x80.
  return Rect{target.x + part.x * scale, target.y + part.y * scale, part.w * scale, part.h * scale};
}

void WriteScaledFrame(const std::uint8_t* indices, const std::uint32_t* table, const Rect& target, void* pixels,
                      int pitch) {
  WriteScaledPart(indices, table, target, ScreenRect{0, 0, kScreenWidth, kScreenHeight}, pixels, pitch);
}

// The part must lie inside the picture, since its coordinates index the source directly.
void WriteScaledPart(const std::uint8_t* indices, const std::uint32_t* table, const Rect& target,
                     const ScreenRect& part, void* pixels, int pitch) {
  // An output with no width or height gives an empty target, which has no pixels to write.
  if (target.w <= 0 || target.h <= 0) return;
  auto* base = static_cast<std::uint8_t*>(pixels);
  auto rowAt = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(target.y + y) * pitch) + target.x;
  };
  const int scale = WholeScale(target);
  if (scale >= 1) {
    auto* origin = reinterpret_cast<std::uint8_t*>(rowAt(0));
    // A template argument must be a constant, hence one case per scale; from 5 up the loop below
    // does the same work.
    switch (scale) {
      case 1:
        return WriteWhole<1>(indices, table, part, origin, pitch);
      case 2:
        return WriteWhole<2>(indices, table, part, origin, pitch);
      case 3:
        return WriteWhole<3>(indices, table, part, origin, pitch);
      case 4:
        return WriteWhole<4>(indices, table, part, origin, pitch);
      default:
        break;
    }
    const auto rowBytes = static_cast<std::size_t>(part.w) * static_cast<std::size_t>(scale) * sizeof(std::uint32_t);
    for (int sy = part.y; sy < part.y + part.h; ++sy) {
      const std::uint8_t* src = indices + static_cast<std::size_t>(sy) * kScreenWidth;
      std::uint32_t* first = rowAt(sy * scale) + static_cast<std::ptrdiff_t>(part.x) * scale;
      std::uint32_t* out = first;
      // fill_n returns the position after its last pixel, so each source pixel's run starts where
      // the previous one ended.
      for (int x = part.x; x < part.x + part.w; ++x) out = std::fill_n(out, scale, table[src[x]]);
      for (int k = 1; k < scale; ++k)
        std::memcpy(rowAt(sy * scale + k) + static_cast<std::ptrdiff_t>(part.x) * scale, first, rowBytes);
    }
    return;
  }
  // Not a whole multiple: always the whole frame, each output pixel the nearest source pixel.
  for (int y = 0; y < target.h; ++y) {
    // Multiplying before dividing keeps the fraction until it is rounded down: with 375 output
    // rows, row 374 reads source row 478, and none reaches 480.
    const std::uint8_t* src = indices + static_cast<std::size_t>(y * kScreenHeight / target.h) * kScreenWidth;
    std::uint32_t* out = rowAt(y);
    for (int x = 0; x < target.w; ++x) out[x] = table[src[x * kScreenWidth / target.w]];
  }
}

}  // namespace korvane::hosts::sdl
