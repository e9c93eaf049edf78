// Composing the frame a host shows.
#include "platform/frame.h"

#include "platform/font.h"

namespace korvane::platform {

namespace {

constexpr int kTextTop = (kScreenHeight - kTextRows * kGlyphHeight) / 2;
constexpr std::uint8_t kTextInk = 7;
constexpr Rgb kTextGrey{170, 170, 170};

}  // namespace

void ComposeFrame(const Screen& screen, IndexedFrame& frame) {
  frame.colours.fill(Rgb{});
  if (!screen.displayOn) {
    frame.indices.fill(0);
    return;
  }
  if (screen.mode == VideoMode::Graphics) {
    frame.indices = screen.pixels;
    for (std::size_t k = 0; k < 256; ++k) {
      frame.colours[k] = Rgb{DacTo8(screen.dac[3 * k]), DacTo8(screen.dac[3 * k + 1]), DacTo8(screen.dac[3 * k + 2])};
    }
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
          if ((glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx)) == 0) continue;
          auto at =
              static_cast<std::size_t>((kTextTop + row * kGlyphHeight + gy) * kScreenWidth + col * kGlyphWidth + gx);
          frame.indices[at] = kTextInk;
        }
      }
    }
  }
}

}  // namespace korvane::platform
