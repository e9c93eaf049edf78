// "What the player sees changed": every host that presents asks this before it shows the
// Screen, so a host writes only its own output.
#pragma once

#include "platform/screen.h"

namespace korvane::platform {

// What a host last showed of a Screen. A figure drawn over with the pixels that were there
// before (a gem cell repainted in place) raises the revision, but shows nothing new: this
// tells the two apart, so only a real change of pixels, palette, mode or text is presented.
class ShownScreen {
 public:
  // True when the screen differs from what was last remembered (always before the first).
  bool Differs(const Screen& screen);
  // The screen as now shown.
  void Remember(const Screen& screen);

 private:
  bool valid_ = false;
  Screen shown_;
};

}  // namespace korvane::platform
