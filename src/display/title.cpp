// The title screen.
#include "display/title.h"

#include <cmath>
#include <cstdint>

namespace korvane::display {

using platform::DrawMode;

DiscStep TitleDisc(int r) {
  return DiscStep{static_cast<int>(std::nearbyint(63.0 - r / 2.0)), static_cast<int>(std::nearbyint(1.5 * r))};
}

namespace {

// One 128-step transition, k = 1, 3, ..., 255; true when a key ended it.
bool Transition(platform::Kit& kit, platform::Host& host, const PaletteBuffer& from, const PaletteBuffer& to) {
  for (int k = 1; k <= 255; k += 2) {
    kit.KitBlendPalette(from, to, 0, 255, k);
    if (!host.PollKey().empty()) return true;
  }
  return false;
}

// Entries 0..63 set to (i, 0, 0), (0, i, 0) or (0, 0, i) by one channel, then copied out.
PaletteBuffer RampPalette(PaletteBuffer& paletteBuffer, int channel) {
  for (int i = 0; i < 64; ++i) {
    SetPaletteEntry(paletteBuffer, i, channel == 0 ? i : 0, channel == 1 ? i : 0, channel == 2 ? i : 0);
  }
  return paletteBuffer;
}

}  // namespace

void TitleScreen(PaletteBuffer& paletteBuffer, platform::Kit& kit, platform::Host& host) {
  kit.KitQueryAdapter();
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  kit.KitWritePalette(paletteBuffer, 0, 255);  // still all zero: everything black

  const PaletteBuffer black = paletteBuffer;
  const PaletteBuffer red = RampPalette(paletteBuffer, 0);
  const PaletteBuffer green = RampPalette(paletteBuffer, 1);
  const PaletteBuffer blue = RampPalette(paletteBuffer, 2);

  for (int r = 126; r >= 1; --r) {
    DiscStep disc = TitleDisc(r);
    kit.KitDrawCircle(DrawMode::Set, disc.colour, 130, 130, disc.radius);
    kit.KitDrawCircle(DrawMode::Set, disc.colour, 510, 350, disc.radius);
    if (!host.PollKey().empty()) return;
  }

  // XOR with 255 turns the disc colours 0..62 into 193..255, black in every palette here:
  // the texts show as black letters cut into the glow.
  kit.KitDrawText(DrawMode::Xor, 255, 0, kCaption, 100, 125);
  kit.KitDrawText(DrawMode::Xor, 255, 0, kCreditLine, 460, 345);

  if (Transition(kit, host, black, blue)) return;
  // One round of the three transitions below: 128 steps of two retraces each. Every step
  // loads the whole palette, so nothing of a round shows once it is over.
  constexpr std::uint64_t kRoundRetraces = 3 * 128 * 2;
  for (;;) {
    host.SkipIdlePeriods(kRoundRetraces);
    if (Transition(kit, host, blue, red)) return;
    if (Transition(kit, host, red, green)) return;
    if (Transition(kit, host, green, blue)) return;
  }
}

}  // namespace korvane::display
