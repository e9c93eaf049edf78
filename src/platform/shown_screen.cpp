// What of the Screen shows anything new.
#include "platform/shown_screen.h"

#include <algorithm>
#include <cstring>

namespace korvane::platform {

namespace {

constexpr int kTile = ShownScreen::kTile;

// Whether the two pictures differ in the tile whose top left pixel is (x, y).
bool TileDiffers(const Screen& a, const Screen& b, int x, int y) {
  const int w = std::min(kTile, kScreenWidth - x), h = std::min(kTile, kScreenHeight - y);
  for (int row = y; row < y + h; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * kScreenWidth + static_cast<std::size_t>(x);
    if (std::memcmp(&a.pixels[at], &b.pixels[at], static_cast<std::size_t>(w)) != 0) return true;
  }
  return false;
}

}  // namespace

const ShownScreen::Changes& ShownScreen::Compare(const Screen& screen) {
  changes_.rects.clear();
  changes_.all = false;
  changes_.any = false;
  if (!valid_) {
    changes_.any = changes_.all = true;
    return changes_;
  }
  if (screen.revision == shown_.revision) return changes_;
  const bool switched = screen.displayOn != shown_.displayOn || screen.mode != shown_.mode;
  if (switched || (screen.displayOn && screen.mode == VideoMode::Graphics && screen.dac != shown_.dac)) {
    changes_.any = changes_.all = true;
  } else if (!screen.displayOn) {
    // A blank display shows nothing of what is drawn behind it.
  } else if (screen.mode == VideoMode::Text) {
    changes_.any = changes_.all = screen.text != shown_.text;
  } else {
    FindChangedTiles(screen);
    changes_.any = !changes_.rects.empty();
  }
  // Nothing new to show: the next check of this revision is then a plain comparison.
  if (!changes_.any) shown_.revision = screen.revision;
  return changes_;
}

void ShownScreen::FindChangedTiles(const Screen& screen) {
  const DrawnBox& box = screen.drawn;
  if (box.Empty()) return;
  const int firstColumn = std::max(box.left, 0) / kTile, lastColumn = std::min(box.right, kScreenWidth - 1) / kTile;
  const int firstRow = std::max(box.top, 0) / kTile, lastRow = std::min(box.bottom, kScreenHeight - 1) / kTile;
  // Each row's runs of changed tiles; a run with the same ends as a rectangle reaching down to
  // it lengthens that rectangle.
  std::vector<ScreenRect>& rects = changes_.rects;
  for (int ty = firstRow; ty <= lastRow; ++ty) {
    const int y = ty * kTile, h = std::min(kTile, kScreenHeight - y);
    for (int tx = firstColumn; tx <= lastColumn;) {
      if (!TileDiffers(screen, shown_, tx * kTile, y)) {
        ++tx;
        continue;
      }
      int end = tx + 1;
      while (end <= lastColumn && TileDiffers(screen, shown_, end * kTile, y)) ++end;
      const int x = tx * kTile, w = std::min(end * kTile, kScreenWidth) - x;
      auto above = std::find_if(rects.begin(), rects.end(),
                                [&](const ScreenRect& r) { return r.x == x && r.w == w && r.y + r.h == y; });
      if (above != rects.end()) {
        above->h += h;
      } else {
        rects.push_back(ScreenRect{x, y, w, h});
      }
      tx = end;
    }
  }
  if (rects.size() > kMaxRects) {
    ScreenRect around = rects.front();
    int right = around.x + around.w, bottom = around.y + around.h;
    for (const ScreenRect& r : rects) {
      around.x = std::min(around.x, r.x);
      around.y = std::min(around.y, r.y);
      right = std::max(right, r.x + r.w);
      bottom = std::max(bottom, r.y + r.h);
    }
    rects.assign(1, ScreenRect{around.x, around.y, right - around.x, bottom - around.y});
  }
}

void ShownScreen::Remember(Screen& screen) {
  if (!valid_ || screen.mode != VideoMode::Graphics) {
    shown_ = screen;
  } else {
    // Outside the drawn box the two pictures are the same already.
    const DrawnBox& box = screen.drawn;
    if (!box.Empty()) {
      const int left = std::max(box.left, 0), right = std::min(box.right, kScreenWidth - 1);
      const int top = std::max(box.top, 0), bottom = std::min(box.bottom, kScreenHeight - 1);
      for (int y = top; y <= bottom && left <= right; ++y)
        std::memcpy(&shown_.Pixel(left, y), &screen.Pixel(left, y), static_cast<std::size_t>(right - left + 1));
    }
    shown_.dac = screen.dac;
    shown_.mode = screen.mode;
    shown_.displayOn = screen.displayOn;
    shown_.text = screen.text;
    shown_.textRow = screen.textRow;
    shown_.revision = screen.revision;
  }
  screen.drawn.Clear();
  valid_ = true;
}

}  // namespace korvane::platform
