// The gem marks: every value a silhouette of its own, inside its gem, in every look and size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/marks.h"
#include "golden.h"
#include "helpers.h"
#include "save_helpers.h"

namespace korvane::display {
namespace {

using korvane::testing::GoldenRegion;
using korvane::testing::IndexedImage;
using korvane::testing::Rig;

constexpr std::uint8_t kOldPixel = 7;

// The eight ways a square mask can be turned or mirrored.
MarkMask Transformed(const MarkMask& mask, int way) {
  MarkMask out = mask;
  const int n = mask.size - 1;
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) {
      int sx = x, sy = y;
      if (way & 1) sx = n - sx;
      if (way & 2) sy = n - sy;
      if (way & 4) std::swap(sx, sy);
      out.pixels[static_cast<std::size_t>(y * mask.size + x)] = mask.At(sx, sy) ? 1 : 0;
    }
  }
  return out;
}

int Differing(const MarkMask& a, const MarkMask& b) {
  int count = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i] ? 1 : 0;
  return count;
}

// No two values share a silhouette, however one of them is turned or mirrored: at the small
// cell, at the game's, and scaled up, each pair differs in at least a sixth of the mask's area.
TEST(MarksTest, NineSilhouettesDifferEvenTurnedOrMirrored) {
  for (int cellSize : {12, 24, 36}) {
    SCOPED_TRACE("cell size " + std::to_string(cellSize));
    std::vector<MarkMask> masks;
    for (int v = 1; v <= 9; ++v) masks.push_back(MarkFor(v, cellSize));
    const int area = masks[0].size * masks[0].size;
    for (int a = 0; a < 9; ++a) {
      ASSERT_EQ(masks[static_cast<std::size_t>(a)].size, masks[0].size);
      for (int b = a + 1; b < 9; ++b) {
        int fewest = area;
        for (int way = 0; way < 8; ++way) {
          fewest = std::min(fewest, Differing(masks[static_cast<std::size_t>(a)],
                                              Transformed(masks[static_cast<std::size_t>(b)], way)));
        }
        EXPECT_GE(6 * fewest, area) << "values " << a + 1 << " and " << b + 1 << " differ in " << fewest << " of "
                                    << area << " pixels";
      }
    }
  }
}

// A mark stays on its gem: every pixel of it lies inside the gem's largest disc, whatever the
// cell size, so no mark paints on the cell's background or a neighbour.
TEST(MarksTest, EveryMarkLiesInsideItsGem) {
  for (int cellSize = kSmallestMarkedCell; cellSize <= 96; ++cellSize) {
    const int h = cellSize / 2;
    int radii[128];
    platform::DiscHalfWidths(h - 1, radii);
    for (int v = 1; v <= 9; ++v) {
      const MarkMask mask = MarkFor(v, cellSize);
      ASSERT_GT(mask.size, 0) << cellSize;
      const int left = -mask.size / 2;
      for (int y = 0; y < mask.size; ++y) {
        for (int x = 0; x < mask.size; ++x) {
          if (!mask.At(x, y)) continue;
          const int dx = left + x, dy = left + y;
          ASSERT_LE(std::abs(dy), h - 1) << "value " << v << ", cell " << cellSize;
          EXPECT_LE(std::abs(dx), radii[std::abs(dy)]) << "value " << v << ", cell " << cellSize;
        }
      }
    }
  }
}

TEST(MarksTest, NoMarkOutsideTheGemValuesOrInTooSmallACell) {
  for (int v : {0, -1, 10, 99, 255}) EXPECT_EQ(MarkFor(v, 24).size, 0) << v;
  EXPECT_EQ(MarkFor(1, kSmallestMarkedCell - 1).size, 0);

  Rig rig;
  rig.game.display.marks = Marks::On;
  rig.screen.pixels.fill(kOldPixel);
  const auto before = rig.screen.pixels;
  for (game::CellValue v : {game::CellValue{10}, game::CellValue{-1}, game::CellValue{35}, game::CellValue{255}})
    DrawCell(rig.kit, rig.game.display, v, 1, 1);
  EXPECT_EQ(rig.screen.pixels, before);
}

// The mark's ink stands out from every shade of the gem beside its edge, in both sets of
// colours, by the WCAG contrast ratio measured on the palette the game loads: at least 3,
// except on the standard blue, whose middle shades are too near the middle greys for any
// colour to reach 3 against all of them (white gives 2.5 there).
TEST(MarksTest, MarksContrastWithTheShadesBesideThem) {
  for (GemColours colours : {GemColours::Standard, GemColours::Safe}) {
    SCOPED_TRACE(colours == GemColours::Safe ? "safe colours" : "standard colours");
    Rig rig;
    rig.game.display.gemColours = colours;
    display::InitDisplay(rig.game.display, rig.game.paletteBuffer, rig.kit);
    rig.game.display.marks = Marks::On;
    auto luminance = [&](int index) {
      double sum = 0;
      const double weights[3] = {0.2126, 0.7152, 0.0722};
      for (std::size_t k = 0; k < 3; ++k) {
        const double u = platform::DacTo8(rig.screen.dac[3 * static_cast<std::size_t>(index) + k]) / 255.0;
        sum += weights[k] * (u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4));
      }
      return sum;
    };
    auto pixel = [&](int x, int y) {
      return static_cast<int>(rig.screen.pixels[static_cast<std::size_t>(y * platform::kScreenWidth + x)]);
    };
    for (int v = 1; v <= 9; ++v) {
      rig.screen.pixels.fill(kOldPixel);
      DrawCell(rig.kit, rig.game.display, static_cast<game::CellValue>(v), 2, 2);
      const int ink = MarkColour(v, colours);
      const double least = colours == GemColours::Standard && v == 4 ? 2.5 : 3.0;
      int edges = 0;
      for (int y = 25; y < 47; ++y) {
        for (int x = 25; x < 47; ++x) {
          const int shade = pixel(x, y);
          if (shade < 16 * v || shade >= 16 * v + 16) continue;
          if (pixel(x - 1, y) != ink && pixel(x + 1, y) != ink && pixel(x, y - 1) != ink && pixel(x, y + 1) != ink)
            continue;
          ++edges;
          const double a = luminance(ink), b = luminance(shade);
          const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
          EXPECT_GE(ratio, least) << "value " << v << ", shade " << shade - 16 * v << " at (" << x << ", " << y << ")";
        }
      }
      EXPECT_GT(edges, 0) << "value " << v;
    }
  }
}

// The sheet: for each look and cell size, one cell per value 1..9 on an empty cell, marks on.
TEST(MarksTest, MarkedCellsLookAsTheSheetShows) {
  struct Look {
    const char* name;
    std::int16_t backgroundMode, gapOffset;
  };
  const Look looks[] = {{"striped", 1, 0}, {"plain with gaps", 0, 1}};
  const int sizes[] = {12, 18, 24, 36};
  Rig rig;
  Settings& settings = rig.game.display;
  settings.marks = Marks::On;
  const int gap = 4, widest = 9 * 36;
  int height = gap;
  for (int size : sizes) height += 2 * (size + gap);
  IndexedImage sheet(widest + 2 * gap, height);
  std::vector<GoldenRegion> regions;
  int y = gap;
  for (const Look& look : looks) {
    for (int size : sizes) {
      rig.screen.pixels.fill(kOldPixel);
      settings.backgroundMode = look.backgroundMode;
      settings.gapOffset = look.gapOffset;
      settings.cellSize = static_cast<std::int16_t>(size);
      for (int v = 1; v <= 9; ++v) {
        DrawCell(rig.kit, settings, 0, 1, v);
        DrawCell(rig.kit, settings, static_cast<game::CellValue>(v), 1, v);
      }
      korvane::testing::Paste(sheet, korvane::testing::CropScreen(rig.screen, 0, 0, 9 * size, size), gap, y);
      regions.push_back({std::string(look.name) + ", cell " + std::to_string(size), gap, y, 9 * size, size});
      y += size + gap;
    }
  }
  korvane::testing::ExpectMatchesGolden(sheet, "marks.png", regions);
}

// A whole board with marks: gems of every value, in the corners too, and the flash marker over a
// mark.
TEST(MarksTest, BoardWithMarks) {
  Rig rig;
  rig.game.display.marks = Marks::On;
  rig.screen.pixels.fill(kOldPixel);
  game::Board board;
  korvane::testing::Place(board, 1, 1, {"123456789", "987654321"});
  korvane::testing::Place(board, 18, 1, {"1", "6", "7.......5"});
  korvane::testing::Place(board, 19, 19, {".3", "89"});
  RedrawBoard(rig.kit, rig.game.display, game::Board{}, Force::On);  // as play starts
  RedrawBoard(rig.kit, rig.game.display, board, Force::Off);
  DrawCell(rig.kit, rig.game.display, game::kMarker, 2, 2);
  korvane::testing::ExpectMatchesGolden(korvane::testing::CropScreen(rig.screen, 0, 0, 480, 480), "board-marks.png");
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A recording notes the picture options, so its replay shows the recorded picture with no
// option given; the same keys without them show another.
TEST(MarksTest, AGameRecordedWithMarksReplaysToTheSameScreenshot) {
  korvane::testing::ScratchDirectory scratch;
  const std::string korvane = std::string(KORVANE_BINARY) + " --headless --save-dir . ";
  const std::string keys = "--keys 'Enter Down*18 Left Up Down*18 Right*3 h Down*9'";
  for (const char* options : {"--marks", "--safe-colours", "--marks --safe-colours"}) {
    SCOPED_TRACE(options);
    std::string record = korvane;
    record.append("--seed 21 ").append(options).append(" ").append(keys);
    record += " --record game.rec --screenshot played.png";
    ASSERT_EQ(std::system(record.c_str()), 0);
    ASSERT_EQ(std::system((korvane + "--replay game.rec --screenshot replayed.png").c_str()), 0);
    std::string plain = korvane;
    plain.append("--seed 21 ").append(keys).append(" --screenshot plain.png");
    ASSERT_EQ(std::system(plain.c_str()), 0);
    const std::string played = FileBytes("played.png");
    EXPECT_FALSE(played.empty());
    EXPECT_EQ(played, FileBytes("replayed.png"));
    EXPECT_NE(played, FileBytes("plain.png"));
  }
  // The settings file turns them on as the command line does.
  std::ofstream("korvane.toml") << "[options]\nmarks = true\nsafe-colours = true\n";
  ASSERT_EQ(std::system((korvane + "--seed 21 --marks --safe-colours " + keys + " --screenshot asked.png").c_str()), 0);
  ASSERT_EQ(std::system((korvane + "--seed 21 --config korvane.toml " + keys + " --screenshot set.png").c_str()), 0);
  EXPECT_EQ(FileBytes("asked.png"), FileBytes("set.png"));
}

}  // namespace
}  // namespace korvane::display
