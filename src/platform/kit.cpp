// The software graphics kit: the emulated SVGA adapter's drawing and palette operations.
#include "platform/kit.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/font.h"

namespace korvane::platform {

namespace {

constexpr int kAdapterCode = 1;         // what detection reports for the emulated adapter
constexpr int kAdapterMemoryKb = 1024;  // enough for 640x480 at one byte a pixel
constexpr std::size_t kMaxTextLength = 128;

Palette MakeDefaultPalette() {
  Palette p{};
  auto set = [&p](int k, int r, int g, int b) {
    auto at = static_cast<std::size_t>(3 * k);
    p[at] = static_cast<std::uint8_t>(r);
    p[at + 1] = static_cast<std::uint8_t>(g);
    p[at + 2] = static_cast<std::uint8_t>(b);
  };
  // 0-15: the sixteen text colours, colour 0 black.
  static constexpr int kEga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int k = 0; k < 16; ++k) set(k, kEga[k][0], kEga[k][1], kEga[k][2]);
  // 16-31: a grey ramp.
  static constexpr int kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int k = 0; k < 16; ++k) set(16 + k, kGrey[k], kGrey[k], kGrey[k]);
  // 32-247: a 6x6x6 colour cube; 248-255 stay black.
  static constexpr int kLevel[6] = {0, 12, 25, 38, 51, 63};
  for (int k = 0; k < 216; ++k) set(32 + k, kLevel[k / 36], kLevel[k / 6 % 6], kLevel[k % 6]);
  return p;
}

bool GoodRange(int first, int last) { return 0 <= first && first <= last && last <= 255; }

}  // namespace

const Palette& DefaultPalette() {
  static const Palette palette = MakeDefaultPalette();
  return palette;
}

int BlendComponent(int a, int b, int step) {
  int weightA = 256 - step;
  return b + a * weightA / 256 - b * weightA / 256;  // all terms are non-negative: / is floor
}

void DiscHalfWidths(int radius, int* out) {
  if (radius < 0) return;
  for (int dy = 0; dy <= radius; ++dy) out[dy] = 0;
  // The midpoint circle walks one octant; each point (x, y) gives the span reach of rows
  // dy = y (reach x) and dy = x (reach y). The widest reach of a row is its span.
  int x = radius, y = 0, d = 1 - radius;
  while (x >= y) {
    out[y] = std::max(out[y], x);
    out[x] = std::max(out[x], y);
    ++y;
    if (d < 0) {
      d += 2 * y + 1;
    } else {
      --x;
      d += 2 * (y - x) + 1;
    }
  }
}

int Kit::KitQueryAdapter() const { return adapterCode_ != 0 ? kAdapterMemoryKb : 0; }

int Kit::KitDetectAdapter() {
  adapterCode_ = kAdapterCode;
  return adapterCode_;
}

int Kit::KitSetMode640x480() {
  if (adapterCode_ == 0 || KitQueryAdapter() < 512) return 0;
  const bool same = screen_.mode == VideoMode::Graphics && screen_.dac == DefaultPalette() &&
                    std::all_of(screen_.pixels.begin(), screen_.pixels.end(), [](std::uint8_t p) { return p == 0; });
  screen_.mode = VideoMode::Graphics;
  screen_.pixels.fill(0);
  screen_.dac = DefaultPalette();
  if (!same) ++screen_.revision;
  return 1;
}

int Kit::KitMaxY() const { return screen_.mode == VideoMode::Graphics ? kScreenHeight - 1 : kTextRows - 1; }

void Kit::KitSetTextMode() {
  screen_.mode = VideoMode::Text;
  TextClear(screen_);
}

void Kit::KitScreenOff() {
  if (screen_.displayOn) ++screen_.revision;
  screen_.displayOn = false;
}

void Kit::KitScreenOn() {
  if (!screen_.displayOn) ++screen_.revision;
  screen_.displayOn = true;
}

void Kit::Plot(DrawMode mode, int colour, int x, int y) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  std::uint8_t& pixel = screen_.Pixel(x, y);
  auto c = static_cast<std::uint8_t>(colour & 0xFF);
  std::uint8_t value = pixel;
  if (mode == DrawMode::Set)
    value = c;
  else if (mode == DrawMode::Xor)
    value = static_cast<std::uint8_t>(pixel ^ c);
  if (value != pixel) {
    pixel = value;
    changed_ = true;
  }
}

void Kit::Span(DrawMode mode, int colour, long long xLeft, long long xRight, long long y) {
  if (y < 0 || y >= kScreenHeight) return;
  xLeft = std::max(xLeft, 0LL);
  xRight = std::min(xRight, static_cast<long long>(kScreenWidth - 1));
  if (xLeft > xRight) return;
  std::uint8_t* row = &screen_.Pixel(static_cast<int>(xLeft), static_cast<int>(y));
  const auto c = static_cast<std::uint8_t>(colour & 0xFF);
  const auto length = static_cast<std::size_t>(xRight - xLeft + 1);
  if (mode == DrawMode::Set) {
    // Only pixels that differ count as a change: redrawing what is there presents nothing.
    std::uint8_t* first = std::find_if(row, row + length, [c](std::uint8_t p) { return p != c; });
    if (first == row + length) return;
    std::fill(first, row + length, c);
    changed_ = true;
  } else if (mode == DrawMode::Xor && c != 0) {
    for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] ^ c);
    changed_ = true;
  }
}

void Kit::EndDraw() {
  if (changed_) ++screen_.revision;
  changed_ = false;
}

void Kit::KitFillBox(DrawMode mode, int colour, int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int top = std::max(y1, 0), bottom = std::min(y2, kScreenHeight - 1);
  for (int y = top; y <= bottom; ++y) Span(mode, colour, x1, x2, y);
  EndDraw();
}

void Kit::KitDrawCircle(DrawMode mode, int colour, int x, int y, int radius) {
  if (radius < 0) return;
  // The rows of the disc straight from the octant walk of DiscHalfWidths, without storing them:
  // point (px, py) gives row py its reach px, and the last point of each px gives row px its
  // reach py. The two sets of rows meet at most on the diagonal, where both give the same
  // reach, so every row is drawn exactly once (XOR mode needs that) and nothing is allocated.
  const long long cx = x, cy = y;
  auto row = [&](long long dy, long long reach) {
    Span(mode, colour, cx - reach, cx + reach, cy - dy);
    if (dy != 0) Span(mode, colour, cx - reach, cx + reach, cy + dy);
  };
  long long px = radius, py = 0, d = 1 - static_cast<long long>(radius);
  while (px >= py) {
    row(py, px);
    const long long lastY = py;
    ++py;
    if (d < 0) {
      d += 2 * py + 1;
    } else {
      if (px > lastY) row(px, lastY);
      --px;
      d += 2 * (py - px) + 1;
    }
  }
  EndDraw();
}

void Kit::KitDrawLine(DrawMode mode, int colour, int x1, int y1, int x2, int y2) {
  // Bresenham, both end points included.
  int dx = x2 > x1 ? x2 - x1 : x1 - x2, sx = x1 < x2 ? 1 : -1;
  int dy = y2 > y1 ? y1 - y2 : y2 - y1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(mode, colour, x1, y1);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
  EndDraw();
}

void Kit::KitDrawText(DrawMode mode, int foreground, int background, std::string_view text, int x, int y) {
  std::size_t n = std::min(text.size(), kMaxTextLength);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& glyph = kFont437[static_cast<std::uint8_t>(text[i])];
    int cellX = x + static_cast<int>(i) * kGlyphWidth;
    for (int row = 0; row < kGlyphHeight; ++row) {
      std::uint8_t bits = glyph[static_cast<std::size_t>(row)];
      for (int col = 0; col < kGlyphWidth; ++col) {
        bool ink = (bits & (0x80 >> col)) != 0;
        Plot(mode, ink ? foreground : background, cellX + col, y + row);
      }
    }
  }
  EndDraw();
}

void Kit::KitReadPalette(Palette& buffer, int first, int last) const {
  if (!GoodRange(first, last)) return;
  auto from = static_cast<std::size_t>(3 * first), to = static_cast<std::size_t>(3 * last + 3);
  std::copy(screen_.dac.begin() + static_cast<std::ptrdiff_t>(from),
            screen_.dac.begin() + static_cast<std::ptrdiff_t>(to), buffer.begin() + static_cast<std::ptrdiff_t>(from));
}

void Kit::LoadEntries(const Palette& buffer, int first, int last) {
  bool changed = false;
  for (auto i = static_cast<std::size_t>(3 * first); i < static_cast<std::size_t>(3 * last + 3); ++i) {
    const auto value = static_cast<std::uint8_t>(buffer[i] & 0x3F);  // the DAC keeps six bits
    changed = changed || screen_.dac[i] != value;
    screen_.dac[i] = value;
  }
  if (changed) ++screen_.revision;  // loading the entries already there shows nothing new
}

void Kit::KitWritePalette(const Palette& buffer, int first, int last) {
  if (!GoodRange(first, last)) return;
  int middle = first + (last - first) / 2;
  retrace_.WaitRetrace();
  LoadEntries(buffer, first, middle);
  retrace_.WaitRetrace();
  if (middle < last) LoadEntries(buffer, middle + 1, last);
}

void Kit::KitBlendPalette(const Palette& a, const Palette& b, int first, int last, int step) {
  if (!GoodRange(first, last) || step < 0 || step > 256) return;
  Palette blend{};
  for (auto i = static_cast<std::size_t>(3 * first); i < static_cast<std::size_t>(3 * last + 3); ++i) {
    blend[i] = static_cast<std::uint8_t>(BlendComponent(a[i], b[i], step));
  }
  KitWritePalette(blend, first, last);
}

}  // namespace korvane::platform
