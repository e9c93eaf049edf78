// The software graphics kit: the emulated SVGA adapter's drawing and palette operations.
#include "platform/kit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
  screen_.drawn.Add(0, 0, kScreenWidth - 1, kScreenHeight - 1);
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

void Kit::Drew(long long left, long long top, long long right, long long bottom) {
  left = std::max(left, 0LL);
  top = std::max(top, 0LL);
  right = std::min(right, kScreenWidth - 1LL);
  bottom = std::min(bottom, kScreenHeight - 1LL);
  if (left > right || top > bottom) return;
  screen_.drawn.Add(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
  changed_ = true;
}

bool Kit::Plot(DrawMode mode, int colour, int x, int y) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return false;
  std::uint8_t& pixel = screen_.Pixel(x, y);
  auto c = static_cast<std::uint8_t>(colour & 0xFF);
  if (mode == DrawMode::Set) {
    pixel = c;
  } else if (mode == DrawMode::Xor && c != 0) {
    pixel = static_cast<std::uint8_t>(pixel ^ c);
  } else {
    return false;
  }
  return true;
}

namespace {

// Rows are written sixteen bytes at a time; the compilers turn this into vector instructions
// where the machine has them and into plain words where it does not.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));

template <typename Bytes>
Bytes Load(const std::uint8_t* p) {
  Bytes bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

template <typename Bytes>
void Store(std::uint8_t* p, Bytes bytes) {
  std::memcpy(p, &bytes, sizeof bytes);
}

// Rows of `length` bytes from `row` on, one screen row apart, of width `Bytes` to 2 x `Bytes`:
// each row is two overlapping stores.
template <typename Bytes>
void SetShortRows(std::uint8_t* row, std::size_t rows, std::size_t length, std::uint8_t c) {
  const Bytes pattern = Bytes{} + c;
  const std::size_t tail = length - sizeof(Bytes);
  for (std::size_t r = 0; r < rows; ++r, row += kScreenWidth) {
    Store(row, pattern);
    Store(row + tail, pattern);
  }
}

// Sets `rows` rows of `length` bytes, the first at `row`, to c. Nothing is read first: what the
// player sees changed is found once, when a host presents (ShownScreen). Short rows (a cell's)
// are one or two overlapping stores; a long row is a run of them.
void SetRows(std::uint8_t* row, std::size_t rows, std::size_t length, std::uint8_t c) {
  if (length >= 16 && length <= 32) return SetShortRows<Bytes16>(row, rows, length, c);
  if (length >= 8 && length < 16) return SetShortRows<Bytes8>(row, rows, length, c);
  if (length < 8) {
    // A column or a few: byte stores, no call a row.
    for (std::size_t r = 0; r < rows; ++r, row += kScreenWidth) {
      for (std::size_t i = 0; i < length; ++i) row[i] = c;
    }
    return;
  }
  for (std::size_t r = 0; r < rows; ++r, row += kScreenWidth) std::memset(row, c, length);
}

// Copies the bytes over the row.
void CopyBytes(std::uint8_t* row, const std::uint8_t* from, std::size_t length) {
  // Up to a cell's row: two overlapping words of the widest size that fits, as in SetRows,
  // both read before either is stored.
  if (length >= 16 && length <= 32) {
    const std::size_t tail = length - 16;
    const Bytes16 head = Load<Bytes16>(from), end = Load<Bytes16>(from + tail);
    Store(row, head);
    Store(row + tail, end);
  } else if (length >= 8 && length < 16) {
    const std::size_t tail = length - 8;
    const Bytes8 head = Load<Bytes8>(from), end = Load<Bytes8>(from + tail);
    Store(row, head);
    Store(row + tail, end);
  } else if (length >= 4 && length < 8) {
    std::uint32_t head, end;
    std::memcpy(&head, from, 4);
    std::memcpy(&end, from + length - 4, 4);
    std::memcpy(row, &head, 4);
    std::memcpy(row + length - 4, &end, 4);
  } else if (length < 4) {
    for (std::size_t i = 0; i < length; ++i) row[i] = from[i];
  } else {
    std::memcpy(row, from, length);
  }
}

}  // namespace

bool Kit::Span(DrawMode mode, int colour, long long xLeft, long long xRight, long long y) {
  if (y < 0 || y >= kScreenHeight) return false;
  xLeft = std::max(xLeft, 0LL);
  xRight = std::min(xRight, static_cast<long long>(kScreenWidth - 1));
  if (xLeft > xRight) return false;
  std::uint8_t* row = &screen_.Pixel(static_cast<int>(xLeft), static_cast<int>(y));
  const auto c = static_cast<std::uint8_t>(colour & 0xFF);
  const auto length = static_cast<std::size_t>(xRight - xLeft + 1);
  if (mode == DrawMode::Set) {
    SetRows(row, 1, length, c);
  } else if (mode == DrawMode::Xor && c != 0) {
    for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] ^ c);
  } else {
    return false;
  }
  return true;
}

void Kit::EndDraw() {
  if (changed_) ++screen_.revision;
  changed_ = false;
}

void Kit::KitFillBox(DrawMode mode, int colour, int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int top = std::max(y1, 0), bottom = std::min(y2, kScreenHeight - 1);
  const int left = std::max(x1, 0), right = std::min(x2, kScreenWidth - 1);
  if (top > bottom || left > right) return;
  const auto c = static_cast<std::uint8_t>(colour & 0xFF);
  const auto length = static_cast<std::size_t>(right - left + 1);
  if (mode == DrawMode::Set) {
    // Straight over the screen's bytes, a row at a time.
    SetRows(&screen_.Pixel(left, top), static_cast<std::size_t>(bottom - top + 1), length, c);
    Drew(left, top, right, bottom);
  } else {
    bool any = false;
    for (int y = top; y <= bottom; ++y) any = Span(mode, colour, left, right, y) || any;
    if (any) Drew(left, top, right, bottom);
  }
  EndDraw();
}

void Kit::KitDrawCircle(DrawMode mode, int colour, int x, int y, int radius) {
  if (radius < 0) return;
  // The rows of the disc straight from the octant walk of DiscHalfWidths, without storing them:
  // point (px, py) gives row py its reach px, and the last point of each px gives row px its
  // reach py. The two sets of rows meet at most on the diagonal, where both give the same
  // reach, so every row is drawn exactly once (XOR mode needs that) and nothing is allocated.
  const long long cx = x, cy = y;
  bool any = false;
  auto row = [&](long long dy, long long reach) {
    any = Span(mode, colour, cx - reach, cx + reach, cy - dy) || any;
    if (dy != 0) any = Span(mode, colour, cx - reach, cx + reach, cy + dy) || any;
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
  if (any) Drew(cx - radius, cy - radius, cx + radius, cy + radius);
  EndDraw();
}

void Kit::DrawNestedDiscs(int first, int x, int y, int outer, int count) {
  if (outer > kMaxNestedRadius || count <= 0) {
    for (int i = 0; i < count; ++i) KitDrawCircle(DrawMode::Set, first + i, x, y, outer - i);
    return;
  }
  if (outer < 0) return;
  const NestedDiscs& discs = NestedDiscsFor(first, outer, count);
  const long long cx = x, cy = y;
  const auto width = static_cast<std::size_t>(2 * outer + 1);
  bool any = false;
  for (long long dy = -outer; dy <= outer; ++dy) {
    const auto row = static_cast<std::size_t>(dy < 0 ? -dy : dy);
    const int reach = discs.reach[row];
    const long long py = cy + dy;
    if (reach < 0 || py < 0 || py >= kScreenHeight) continue;
    const long long left = std::max(cx - reach, 0LL), right = std::min(cx + reach, kScreenWidth - 1LL);
    if (left > right) continue;
    const std::uint8_t* from = &discs.pixels[row * width + static_cast<std::size_t>(left - (cx - outer))];
    CopyBytes(&screen_.Pixel(static_cast<int>(left), static_cast<int>(py)), from,
              static_cast<std::size_t>(right - left + 1));
    any = true;
  }
  if (any) Drew(cx - outer, cy - outer, cx + outer, cy + outer);
  EndDraw();
}

const Kit::NestedDiscs& Kit::NestedDiscsFor(int first, int outer, int count) {
  for (const NestedDiscs& discs : nestedDiscs_) {
    if (discs.first == first && discs.outer == outer && discs.count == count) return discs;
  }
  // The few sets a game uses (one per gem colour) stay; any others take turns in the last places.
  if (nestedDiscs_.size() >= kNestedDiscsKept) nestedDiscs_.erase(nestedDiscs_.begin() + kNestedDiscsKept / 2);
  NestedDiscs& discs = nestedDiscs_.emplace_back();
  discs.first = first;
  discs.outer = outer;
  discs.count = count;
  const auto width = static_cast<std::size_t>(2 * outer + 1);
  discs.reach.assign(static_cast<std::size_t>(outer + 1), -1);
  discs.pixels.assign(width * static_cast<std::size_t>(outer + 1), 0);
  // Each disc painted over the ones before it, as drawing them in turn would; a row's pixels
  // are one span about the centre, as wide as the widest disc that reaches the row.
  int halfWidths[kMaxNestedRadius + 1];
  for (int i = 0; i < count && outer - i >= 0; ++i) {
    const int radius = outer - i;
    DiscHalfWidths(radius, halfWidths);
    const auto colour = static_cast<std::uint8_t>((first + i) & 0xFF);
    for (int dy = 0; dy <= radius; ++dy) {
      const auto row = static_cast<std::size_t>(dy);
      discs.reach[row] = std::max(discs.reach[row], halfWidths[dy]);
      std::uint8_t* at = &discs.pixels[row * width + static_cast<std::size_t>(outer - halfWidths[dy])];
      std::fill(at, at + 2 * halfWidths[dy] + 1, colour);
    }
  }
  return discs;
}

void Kit::KitDrawLine(DrawMode mode, int colour, int x1, int y1, int x2, int y2) {
  // Bresenham, both end points included.
  const int left = std::min(x1, x2), top = std::min(y1, y2), right = std::max(x1, x2), bottom = std::max(y1, y2);
  bool any = false;
  int dx = x2 > x1 ? x2 - x1 : x1 - x2, sx = x1 < x2 ? 1 : -1;
  int dy = y2 > y1 ? y1 - y2 : y2 - y1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    any = Plot(mode, colour, x1, y1) || any;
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
  if (any) Drew(left, top, right, bottom);
  EndDraw();
}

void Kit::KitDrawText(DrawMode mode, int foreground, int background, std::string_view text, int x, int y) {
  std::size_t n = std::min(text.size(), kMaxTextLength);
  const auto ink = static_cast<std::uint8_t>(foreground & 0xFF), paper = static_cast<std::uint8_t>(background & 0xFF);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& glyph = kFont437[static_cast<std::uint8_t>(text[i])];
    const long long cellX = x + static_cast<long long>(i) * kGlyphWidth;
    for (int row = 0; row < kGlyphHeight; ++row) {
      std::uint8_t bits = glyph[static_cast<std::size_t>(row)];
      const long long py = static_cast<long long>(y) + row;
      if (py < 0 || py >= kScreenHeight) continue;
      if (cellX >= 0 && cellX + kGlyphWidth <= kScreenWidth) {
        // A whole glyph row on the screen: its eight pixels at once.
        std::uint8_t pixels[kGlyphWidth];
        for (int col = 0; col < kGlyphWidth; ++col) pixels[col] = (bits & (0x80 >> col)) != 0 ? ink : paper;
        std::uint8_t* at = &screen_.Pixel(static_cast<int>(cellX), static_cast<int>(py));
        if (mode == DrawMode::Xor) {
          for (int col = 0; col < kGlyphWidth; ++col) pixels[col] = static_cast<std::uint8_t>(pixels[col] ^ at[col]);
        } else if (mode != DrawMode::Set) {
          continue;
        }
        CopyBytes(at, pixels, kGlyphWidth);
        any = true;
        continue;
      }
      for (int col = 0; col < kGlyphWidth; ++col) {
        const long long px = cellX + col;
        if (px < 0 || px >= kScreenWidth) continue;
        any = Plot(mode, (bits & (0x80 >> col)) != 0 ? foreground : background, static_cast<int>(px),
                   static_cast<int>(py)) ||
              any;
      }
    }
  }
  if (any) Drew(x, y, x + static_cast<long long>(n) * kGlyphWidth - 1, static_cast<long long>(y) + kGlyphHeight - 1);
  EndDraw();
}

void Kit::PutBlock(const std::uint8_t* pixels, int stride, int x, int y, int w, int h) {
  const long long left = std::max(0LL, static_cast<long long>(x));
  const long long right = std::min(static_cast<long long>(kScreenWidth - 1), static_cast<long long>(x) + w - 1);
  const long long top = std::max(0LL, static_cast<long long>(y));
  const long long bottom = std::min(static_cast<long long>(kScreenHeight - 1), static_cast<long long>(y) + h - 1);
  if (left > right || top > bottom) return;
  const auto length = static_cast<std::size_t>(right - left + 1);
  for (long long py = top; py <= bottom; ++py) {
    const std::uint8_t* from =
        pixels + static_cast<std::ptrdiff_t>((py - y) * stride) + static_cast<std::ptrdiff_t>(left - x);
    CopyBytes(&screen_.Pixel(static_cast<int>(left), static_cast<int>(py)), from, length);
  }
  Drew(left, top, right, bottom);
  EndDraw();
}

namespace {

// Row by row over the screen, so each row of the area is written once from left to right:
// tile row ty of each tile of a row of tiles, side by side. A compile-time size makes each
// tile row a couple of plain moves.
template <int kSize>
void PutTileRows(std::uint8_t* origin, const std::uint8_t* const* tiles, int size, int stride, int across, int down) {
  const int n = kSize > 0 ? kSize : size;
  for (int row = 0; row < down; ++row) {
    const std::uint8_t* const* line = tiles + static_cast<std::ptrdiff_t>(row) * across;
    for (int ty = 0; ty < n; ++ty) {
      std::uint8_t* out = origin + static_cast<std::ptrdiff_t>(row * n + ty) * kScreenWidth;
      const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(ty) * stride;
      int col = 0;
      if constexpr (kSize == 24) {
        // Two tiles' rows are 48 bytes, three 16-byte stores: the middle one joins the first
        // tile's last eight bytes to the second's first eight.
        for (; col + 1 < across; col += 2, out += 48) {
          const std::uint8_t* a = line[col] + from;
          const std::uint8_t* b = line[col + 1] + from;
          std::uint8_t middle[16];
          std::memcpy(middle, a + 16, 8);
          std::memcpy(middle + 8, b, 8);
          std::memcpy(out, a, 16);
          std::memcpy(out + 16, middle, 16);
          std::memcpy(out + 32, b + 8, 16);
        }
      }
      for (; col < across; ++col, out += n) {
        if constexpr (kSize > 0) {
          std::memcpy(out, line[col] + from, kSize);
        } else {
          std::memcpy(out, line[col] + from, static_cast<std::size_t>(n));
        }
      }
    }
  }
}

}  // namespace

void Kit::PutTiles(const std::uint8_t* const* tiles, int size, int stride, int across, int down, int x, int y) {
  if (size <= 0 || stride < size || across <= 0 || down <= 0) return;
  const long long right = static_cast<long long>(x) + static_cast<long long>(size) * across - 1;
  const long long bottom = static_cast<long long>(y) + static_cast<long long>(size) * down - 1;
  if (x < 0 || y < 0 || right >= kScreenWidth || bottom >= kScreenHeight) {
    // Partly off the screen: each tile clipped on its own.
    for (int row = 0; row < down; ++row) {
      for (int col = 0; col < across; ++col)
        PutBlock(tiles[row * across + col], stride, x + col * size, y + row * size, size, size);
    }
    return;
  }
  std::uint8_t* origin = &screen_.Pixel(x, y);
  if (size == 24) {
    PutTileRows<24>(origin, tiles, size, stride, across, down);
  } else {
    PutTileRows<0>(origin, tiles, size, stride, across, down);
  }
  Drew(x, y, right, bottom);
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
