// The gem marks: two hand-drawn sets of nine silhouettes, one for small cells and one for the
// game's, chosen so that no two of a set are the same shape turned or mirrored.
#include "display/marks.h"

#include <array>
#include <string_view>

namespace korvane::display {

using platform::DrawMode;

namespace {

// Colours 0 and 15 of the adapter's palette, which the game palette keeps as they are.
constexpr int kMarkBlack = 0;
constexpr int kMarkWhite = 15;

// Gem values 1..9: triangle, ring, cross, square, diamond, three dots, bars, dot, I-beam.
constexpr std::array<std::array<std::string_view, 7>, 9> kSmall = {{
    {"...#...", "..###..", "..###..", ".#####.", ".#####.", "#######", "#######"},
    {"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."},
    {"##...##", ".##.##.", "..###..", "...#...", "..###..", ".##.##.", "##...##"},
    {"#######", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", "#######"},
    {"...#...", "..###..", ".#####.", "#######", ".#####.", "..###..", "...#..."},
    {"..###..", "..###..", "..###..", ".......", "###.###", "###.###", "###.###"},
    {".......", "#######", "#######", ".......", "#######", "#######", "......."},
    {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."},
    {"#######", "..###..", "..###..", "..###..", "..###..", "..###..", "#######"},
}};

constexpr std::array<std::array<std::string_view, 9>, 9> kStandard = {{
    {"....#....", "...###...", "...###...", "..#####..", "..#####..", ".#######.", ".#######.", "#########",
     "#########"},
    {"...###...", ".#######.", ".##...##.", "##.....##", "##.....##", "##.....##", ".##...##.", ".#######.",
     "...###..."},
    {"##.....##", "###...###", ".###.###.", "..#####..", "...###...", "..#####..", ".###.###.", "###...###",
     "##.....##"},
    {"#########", "#########", "##.....##", "##.....##", "##.....##", "##.....##", "##.....##", "#########",
     "#########"},
    {"....#....", "...###...", "..#####..", ".#######.", "#########", ".#######.", "..#####..", "...###...",
     "....#...."},
    {"...###...", "...###...", "...###...", ".........", ".........", ".........", "###...###", "###...###",
     "###...###"},
    {".........", "#########", "#########", ".........", ".........", ".........", "#########", "#########",
     "........."},
    {".........", ".........", "...###...", "..#####..", "..#####..", "..#####..", "...###...", ".........",
     "........."},
    {"#########", "#########", "...###...", "...###...", "...###...", "...###...", "...###...", "#########",
     "#########"},
}};

template <std::size_t N>
MarkMask FromRows(const std::array<std::string_view, N>& rows, int scale) {
  MarkMask mask;
  mask.size = static_cast<int>(N) * scale;
  mask.pixels.resize(static_cast<std::size_t>(mask.size) * static_cast<std::size_t>(mask.size));
  for (int y = 0; y < mask.size; ++y) {
    for (int x = 0; x < mask.size; ++x) {
      const char c = rows[static_cast<std::size_t>(y / scale)][static_cast<std::size_t>(x / scale)];
      mask.pixels[static_cast<std::size_t>(y * mask.size + x)] = c == '#' ? 1 : 0;
    }
  }
  return mask;
}

// Black or white for each gem value: the one that stands out more from the shades the mark
// covers (the ramp's middle, shades 5 to 11 in the game's cells).
constexpr std::array<int, 9> kStandardInk = {kMarkWhite, kMarkBlack, kMarkBlack, kMarkWhite, kMarkBlack,
                                             kMarkBlack, kMarkBlack, kMarkWhite, kMarkWhite};
constexpr std::array<int, 9> kSafeInk = {kMarkWhite, kMarkBlack, kMarkWhite, kMarkWhite, kMarkBlack,
                                         kMarkBlack, kMarkBlack, kMarkWhite, kMarkWhite};

}  // namespace

MarkMask MarkFor(int value, int cellSize) {
  if (value < 1 || value > 9 || cellSize < kSmallestMarkedCell) return {};
  const auto index = static_cast<std::size_t>(value - 1);
  if (cellSize < 18) return FromRows(kSmall[index], 1);
  return FromRows(kStandard[index], cellSize < 36 ? 1 : cellSize / 18);
}

int MarkColour(int value, GemColours colours) {
  if (value < 1 || value > 9) return kMarkBlack;
  const auto index = static_cast<std::size_t>(value - 1);
  return colours == GemColours::Safe ? kSafeInk[index] : kStandardInk[index];
}

void DrawMark(platform::Kit& kit, int value, int cellSize, GemColours colours, int cx, int cy) {
  const MarkMask mask = MarkFor(value, cellSize);
  const int colour = MarkColour(value, colours);
  const int left = cx - mask.size / 2, top = cy - mask.size / 2;
  // One box per run of set pixels in a row.
  for (int y = 0; y < mask.size; ++y) {
    for (int x = 0; x < mask.size;) {
      if (!mask.At(x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 < mask.size && mask.At(end + 1, y)) ++end;
      kit.KitFillBox(DrawMode::Set, colour, left + x, top + y, left + end, top + y);
      x = end + 1;
    }
  }
}

}  // namespace korvane::display
