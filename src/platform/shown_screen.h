// "What the player sees changed": every host that presents asks this before it shows the
// Screen, so a host writes only its own output, and only the parts of it that changed.
#pragma once

#include <vector>

#include "platform/screen.h"

namespace korvane::platform {

// What a host last showed of a Screen. The kit draws without reading first, so a figure drawn
// over with the pixels that were there before (a gem cell repainted in place) raises the
// revision but shows nothing new: this tells the two apart by comparing the screen's drawn
// box with the picture last shown, so only a real change of pixels, palette, mode or text is
// presented, and of the pixels only the rectangles that changed.
class ShownScreen {
 public:
  // The rectangles are whole tiles of this many pixels a side (the game's cells span two or
  // three), at most kMaxRects of them; more become the one rectangle around them all.
  static constexpr int kTile = 16;
  static constexpr std::size_t kMaxRects = 32;

  struct Changes {
    bool any = false;  // anything to present at all
    bool all = false;  // the whole picture: the first time, or the palette, mode, display or text changed
    // Otherwise, when any: the parts of the 640x480 picture whose pixels changed, apart.
    std::vector<ScreenRect> rects;
  };

  // What differs from what was last remembered (all of it before the first Remember). The
  // answer stands until the screen changes again or Remember is called.
  const Changes& Compare(const Screen& screen);
  bool Differs(const Screen& screen) { return Compare(screen).any; }
  // The screen as now shown; its drawn box starts again empty.
  void Remember(Screen& screen);

 private:
  void FindChangedTiles(const Screen& screen);

  bool valid_ = false;
  Screen shown_;
  Changes changes_;
};

}  // namespace korvane::platform
