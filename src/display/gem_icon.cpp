// The program's icon.
#include "display/gem_icon.h"

namespace korvane::display {

void DrawGemIcon(platform::Kit& kit, int size) {
  constexpr int kGem = 4;  // the blue ramp
  const int h = GemIconDrawnSize(size) / 2;
  for (int i = 0; i < h; ++i) {
    const int shade = i * 16 / h;  // all 16 shades, whatever the size
    kit.KitDrawCircle(platform::DrawMode::Set, 16 * kGem + shade, h, h, h - 1 - i);
  }
}

}  // namespace korvane::display
