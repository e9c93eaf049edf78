// Composing the frame a host shows, and its pixels in each host's order.
#include "platform/frame.h"

#include <cstddef>
#include <cstring>

#include "platform/font.h"

namespace korvane::platform {

namespace {

// Turns a Screen into a palette-indexed frame, then turns that frame into the bytes or words an
// output takes. ComposeFrame comes first: it fills both the indices and the 256 colours, and the
// writers and icon functions only read them. Index 0 is the background in text and the transparent
// colour in icons. The writers return without writing when the output span is too small.
constexpr int kTextTop = (kScreenHeight - kTextRows * kGlyphHeight) / 2;
constexpr std::uint8_t kTextInk = 7;
constexpr Rgb kTextGrey{170, 170, 170};

constexpr std::size_t kFramePixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// Calls put(at, colour, index) for each pixel of a size x size icon, `at` counting pixels
// row by row, each taken from the nearest pixel of the square drawn at the top left.
template <typename Put>
void ForEachIconPixel(const IndexedFrame& frame, int size, Put put) {
  // Up to 480 pixels drawn equals size and the mapping is one to one. At 512 drawn is 256, so x =
  // 6 and x = 7 both read column 3.
  const int drawn = IconDrawnSize(size);
  for (int y = 0; y < size; ++y) {
    const int fromY = y * drawn / size;
    for (int x = 0; x < size; ++x) {
      const int fromX = x * drawn / size;
      const std::uint8_t index = frame.indices[static_cast<std::size_t>(fromY * kScreenWidth + fromX)];
      put(static_cast<std::size_t>(y * size + x), frame.colours[index], index);
    }
  }
}

}  // namespace

void ExpandPalette(const Palette& dac, std::array<Rgb, 256>& colours) {
  for (std::size_t k = 0; k < 256; ++k)
    colours[k] = Rgb{DacTo8(dac[3 * k]), DacTo8(dac[3 * k + 1]), DacTo8(dac[3 * k + 2])};
}

void ComposeFrame(const Screen& screen, IndexedFrame& frame) {
  // The frame may hold an earlier picture, so its colours are cleared first. Entry 0 is then
  // black, which is what makes the zero indices below show as black.
  frame.colours.fill(Rgb{});
  if (!screen.displayOn) {
    frame.indices.fill(0);
    return;
  }
  if (screen.mode == VideoMode::Graphics) {
    // Indices are copied unchanged, so a palette load alters only the colours.
    frame.indices = screen.pixels;
    ExpandPalette(screen.dac, frame.colours);
    return;
  }
  frame.indices.fill(0);
  frame.colours[kTextInk] = kTextGrey;
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      std::uint8_t ch = screen.text[static_cast<std::size_t>(row * kTextColumns + col)];
      const auto& glyph = kFont437[ch];
      for (int gy = 0; gy < kGlyphHeight; ++gy) {
        for (int gx = 0; gx < kGlyphWidth; ++gx) {
          // Bit 7 is the leftmost pixel, so the mask moves right with gx. Clear bits keep the zero
          // filled in above.
          if ((glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx)) == 0) continue;
          // With 25 rows the text is 350 pixels high and starts at y = 65. Row 1, column 2, gy 3,
          // gx 4 lands at y = 82, x = 20.
          auto at =
              static_cast<std::size_t>((kTextTop + row * kGlyphHeight + gy) * kScreenWidth + col * kGlyphWidth + gx);
          frame.indices[at] = kTextInk;
        }
      }
    }
  }
}

void WriteColourTableRgb(const IndexedFrame& frame, std::span<std::uint8_t, 256 * 3> table) {
  for (std::size_t k = 0; k < 256; ++k) {
    table[3 * k] = frame.colours[k].r;
    table[3 * k + 1] = frame.colours[k].g;
    table[3 * k + 2] = frame.colours[k].b;
  }
}

void WriteRgb(const IndexedFrame& frame, std::span<std::uint8_t> out) {
  if (out.size() < kFramePixels * 3) return;
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const Rgb& c = frame.colours[frame.indices[i]];
    out[3 * i] = c.r;
    out[3 * i + 1] = c.g;
    out[3 * i + 2] = c.b;
  }
}

void WriteRgba(const IndexedFrame& frame, std::span<std::uint8_t> out) {
  if (out.size() < kFramePixels * 4) return;
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const Rgb& c = frame.colours[frame.indices[i]];
    out[4 * i] = c.r;
    out[4 * i + 1] = c.g;
    out[4 * i + 2] = c.b;
    out[4 * i + 3] = 255;
  }
}

// Copying bytes instead of shifting keeps r first in memory whatever the machine's byte order, so
// the word's numeric value differs between machines.
std::uint32_t RgbaPixel(const Rgb& colour) {
  const std::uint8_t bytes[4] = {colour.r, colour.g, colour.b, 255};
  std::uint32_t pixel;
  std::memcpy(&pixel, bytes, sizeof pixel);
  return pixel;
}

void WritePixels32(const std::uint8_t* indices, const std::array<std::uint32_t, 256>& pixels,
                   std::span<std::uint8_t> out) {
  if (out.size() < kFramePixels * 4) return;
  std::uint8_t* to = out.data();
  for (std::size_t i = 0; i < kFramePixels; ++i, to += 4) std::memcpy(to, &pixels[indices[i]], 4);
}

void WritePixels32Part(const std::uint8_t* indices, const std::array<std::uint32_t, 256>& pixels,
                       std::span<std::uint8_t> out, const ScreenRect& part) {
  // A rectangle that crosses an edge is rejected whole, not clipped. The span must hold the full
  // frame even for a small part, because offsets count from the frame's start.
  if (out.size() < kFramePixels * 4 || part.x < 0 || part.y < 0 || part.w <= 0 || part.h <= 0 ||
      part.x + part.w > kScreenWidth || part.y + part.h > kScreenHeight)
    return;
  for (int y = part.y; y < part.y + part.h; ++y) {
    // For x = 10, y = 2 this is pixel 1290, byte 5160 of the output.
    const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(part.x);
    std::uint8_t* to = out.data() + at * 4;
    for (std::size_t i = at; i < at + static_cast<std::size_t>(part.w); ++i, to += 4)
      std::memcpy(to, &pixels[indices[i]], 4);
  }
}

std::vector<std::uint8_t> IconRgba(const IndexedFrame& frame, int size) {
  // Checked before the size is squared for the allocation; the largest size that passes is 960,
  // drawn at 480.
  if (!IconSizeFits(size)) return {};
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  ForEachIconPixel(frame, size, [&rgba](std::size_t at, const Rgb& c, std::uint8_t index) {
    rgba[4 * at] = c.r;
    rgba[4 * at + 1] = c.g;
    rgba[4 * at + 2] = c.b;
    // Transparency follows the index, not the colour: black under another index stays opaque.
    rgba[4 * at + 3] = index == 0 ? 0 : 255;
  });
  return rgba;
}

std::vector<std::uint32_t> IconArgb(const IndexedFrame& frame, int size) {
  if (!IconSizeFits(size)) return {};
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  ForEachIconPixel(frame, size, [&argb](std::size_t at, const Rgb& c, std::uint8_t index) {
    // Each channel is widened before its shift. Opaque 170, 170, 170 gives 0xFFAAAAAA.
    argb[at] = (index == 0 ? 0u : 0xFF000000u) | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  });
  return argb;
}

}  // namespace korvane::platform
