// Whether the Screen shows anything new.
#include "platform/shown_screen.h"

namespace korvane::platform {

bool ShownScreen::Differs(const Screen& screen) {
  if (!valid_) return true;
  if (screen.revision == shown_.revision) return false;
  bool same = screen.displayOn == shown_.displayOn && screen.mode == shown_.mode;
  if (same && screen.displayOn) {
    same = screen.mode == VideoMode::Graphics ? screen.dac == shown_.dac && screen.pixels == shown_.pixels
                                              : screen.text == shown_.text;
  }
  // Nothing new to show: the next check of this revision is then a plain comparison.
  if (same) shown_.revision = screen.revision;
  return !same;
}

void ShownScreen::Remember(const Screen& screen) {
  shown_ = screen;
  valid_ = true;
}

}  // namespace korvane::platform
