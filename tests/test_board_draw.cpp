// Cell and board drawing: geometry, looks, gems, the marker.
#include <gtest/gtest.h>

#include <algorithm>

#include "helpers.h"

namespace korvane::display {
namespace {

using korvane::testing::Rig;

struct BoardDrawTest : ::testing::Test {
  BoardDrawTest() { rig.screen.pixels.fill(7); }
  std::uint8_t At(int x, int y) const { return rig.screen.Pixel(x, y); }
  int Count(int colour) const {
    return static_cast<int>(std::count(rig.screen.pixels.begin(), rig.screen.pixels.end(), static_cast<std::uint8_t>(colour)));
  }
  Rig rig;
  Settings& settings = rig.game.display;
};

TEST_F(BoardDrawTest, InitDisplaySetsTheCellSize) {
  EXPECT_EQ(settings.cellSize, 24);
  EXPECT_EQ(rig.screen.mode, platform::VideoMode::Graphics);
}

TEST_F(BoardDrawTest, EmptyCellGeometryAndStripes) {
  DrawCell(rig.kit, settings, 0, 1, 1);
  EXPECT_EQ(Count(254), 24 * 24);  // column 1 is odd: colour 254
  EXPECT_EQ(At(0, 0), 254);
  EXPECT_EQ(At(23, 23), 254);
  EXPECT_EQ(At(24, 0), 7);
  EXPECT_EQ(At(0, 24), 7);

  DrawCell(rig.kit, settings, 0, 20, 20);
  EXPECT_EQ(At(456, 456), 255);  // column 20 is even
  EXPECT_EQ(At(479, 479), 255);
  EXPECT_EQ(At(455, 456), 7);
  DrawCell(rig.kit, settings, 0, 5, 2);
  EXPECT_EQ(At(24, 96), 255);

  settings.backgroundMode = 0;
  DrawCell(rig.kit, settings, 0, 3, 3);
  EXPECT_EQ(At(48, 48), 255);
  settings.backgroundMode = 2;  // no box at all
  DrawCell(rig.kit, settings, 0, 4, 4);
  EXPECT_EQ(At(72, 72), 7);
}

TEST_F(BoardDrawTest, GapOffsetInsetsTheBoxAtTopAndLeft) {
  settings.gapOffset = 1;
  DrawCell(rig.kit, settings, 0, 1, 1);
  EXPECT_EQ(At(0, 0), 7);
  EXPECT_EQ(At(0, 23), 7);
  EXPECT_EQ(At(23, 0), 7);
  EXPECT_EQ(At(1, 1), 254);
  EXPECT_EQ(At(23, 23), 254);
  EXPECT_EQ(Count(254), 23 * 23);
}

TEST_F(BoardDrawTest, GemIsDiscsFromShadeZeroOutwards) {
  DrawCell(rig.kit, settings, 3, 2, 2);  // x0 = y0 = 24
  EXPECT_EQ(At(36, 36), 59);             // centre: shade 11
  EXPECT_EQ(At(25, 36), 48);             // the largest disc spans x0 + 1 .. x0 + 23
  EXPECT_EQ(At(47, 36), 48);
  EXPECT_EQ(At(24, 36), 7);              // outside the largest disc the old pixels stay
  EXPECT_EQ(At(24, 24), 7);
  for (int colour = 48; colour <= 59; ++colour) EXPECT_GT(Count(colour), 0) << colour;
  EXPECT_EQ(Count(60), 0);  // shades 12..15 are not used at this size

  settings.gemBackdrop = 1;
  DrawCell(rig.kit, settings, 3, 2, 2);
  EXPECT_EQ(At(24, 24), 255);  // the box first, then the gem
  EXPECT_EQ(At(36, 36), 59);
}

TEST_F(BoardDrawTest, GemOverAnotherGemCoversItExactly) {
  DrawCell(rig.kit, settings, 5, 1, 1);
  DrawCell(rig.kit, settings, 2, 1, 1);
  for (int colour = 80; colour < 96; ++colour) EXPECT_EQ(Count(colour), 0);
}

TEST_F(BoardDrawTest, MarkerIsAThreePixelPlusOverTheCell) {
  DrawCell(rig.kit, settings, 0, 1, 1);
  DrawCell(rig.kit, settings, game::kMarker, 1, 1);
  int marker = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      bool horizontal = y >= 11 && y <= 13 && x >= 4 && x <= 20;
      bool vertical = x >= 11 && x <= 13 && y >= 4 && y <= 20;
      EXPECT_EQ(At(x, y), horizontal || vertical ? 253 : 254) << x << "," << y;
      marker += horizontal || vertical;
    }
  }
  EXPECT_EQ(Count(253), marker);
}

TEST_F(BoardDrawTest, OtherValuesDrawNothing) {
  const auto before = rig.screen.pixels;
  for (game::CellValue v : {game::CellValue{10}, game::CellValue{-1}, game::CellValue{98}, game::CellValue{100}, game::CellValue{255}}) DrawCell(rig.kit, settings, v, 1, 1);
  EXPECT_EQ(rig.screen.pixels, before);
}

TEST_F(BoardDrawTest, RedrawBoardWithAndWithoutForce) {
  game::Board board;
  const auto before = rig.screen.pixels;
  RedrawBoard(rig.kit, settings, board, Force::Off);
  EXPECT_EQ(rig.screen.pixels, before);
  RedrawBoard(rig.kit, settings, board, Force::On);
  EXPECT_EQ(Count(254) + Count(255), 480 * 480);
  EXPECT_EQ(Count(254), 240 * 480);

  // A loaded 12 keeps its old pixels even in a forced redraw; 99 shows the marker.
  rig.screen.pixels.fill(7);
  board(1, 1) = 12;
  board(1, 2) = game::kMarker;
  board(2, 1) = 4;
  RedrawBoard(rig.kit, settings, board, Force::On);
  EXPECT_EQ(At(0, 0), 7);
  EXPECT_EQ(At(36, 12), 253);
  EXPECT_EQ(At(24, 0), 7);  // marker cell: no background box under the plus
  EXPECT_EQ(At(12, 36), 64 + 11);
}

}  // namespace
}  // namespace korvane::display
