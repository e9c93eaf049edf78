// Cell and board drawing, checked by what the player sees: pixels against golden images.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "golden.h"
#include "helpers.h"

namespace korvane::display {
namespace {

using korvane::testing::GoldenRegion;
using korvane::testing::IndexedImage;
using korvane::testing::Rig;

// The colour the screen holds before a test draws: pixels a draw leaves alone keep it.
constexpr std::uint8_t kOldPixel = 7;

struct BoardDrawTest : ::testing::Test {
  BoardDrawTest() { rig.screen.pixels.fill(kOldPixel); }
  int Count(int colour) const {
    return static_cast<int>(
        std::count(rig.screen.pixels.begin(), rig.screen.pixels.end(), static_cast<std::uint8_t>(colour)));
  }
  Rig rig;
  Settings& settings = rig.game.display;
};

TEST_F(BoardDrawTest, InitDisplaySetsTheCellSize) {
  EXPECT_EQ(settings.cellSize, 24);
  EXPECT_EQ(rig.screen.mode, platform::VideoMode::Graphics);
}

// One case of the cell sheet: the settings, then cells drawn in order, all within rows 2-3
// and columns 2-6 of the board. The sheet shows that window of each case with two pixels of
// what lies around it, so a draw that strays past its cell shows too.
struct CellDraw {
  game::CellValue value;
  int row, col;
};
struct CellCase {
  const char* name;
  std::int16_t backgroundMode, gapOffset, gemBackdrop;
  std::vector<CellDraw> draws;
};

std::vector<CellDraw> Fill(game::CellValue value, std::initializer_list<std::pair<int, int>> cells) {
  std::vector<CellDraw> draws;
  for (auto [row, col] : cells) draws.push_back({value, row, col});
  return draws;
}
std::vector<CellDraw> operator+(std::vector<CellDraw> a, const std::vector<CellDraw>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(BoardDrawTest, CellsLookAsTheSheetShows) {
  // Five empty cells leave the window's other five as they were, so every edge shows.
  const auto fiveEmpty = Fill(0, {{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}});
  std::vector<CellDraw> nineGems;
  for (game::CellValue v = 1; v <= 9; ++v) nineGems.push_back({v, 2 + (v - 1) / 5, 2 + (v - 1) % 5});
  const auto emptyRow = Fill(0, {{2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}});
  const CellCase cases[] = {
      // Empty cells: column stripes by parity (odd 254, even 255), one plain colour, no box at all.
      {"empty, striped", 1, 0, 0, fiveEmpty},
      {"empty, plain", 0, 0, 0, fiveEmpty},
      {"empty, no box", 2, 0, 0, fiveEmpty},
      // Gaps inset the box by a pixel at its top and left only.
      {"empty, striped, gaps", 1, 1, 0, fiveEmpty},
      {"empty, plain, gaps", 0, 1, 0, fiveEmpty},
      // Gems are discs from shade 0 at the rim to shade 11 at the centre; outside the largest
      // disc the cell keeps what it had.
      {"gems 1-9 on old pixels", 1, 0, 0, nineGems},
      {"gems on empty cells", 1, 0, 0, emptyRow + Fill(3, {{2, 2}, {2, 5}}) + Fill(8, {{2, 3}, {2, 6}})},
      // With the backdrop, a gem's cell gets its box first.
      {"gems with backdrop, striped", 1, 0, 1, Fill(3, {{2, 2}, {2, 3}}) + Fill(9, {{3, 4}, {3, 5}})},
      {"gems with backdrop, gaps", 1, 1, 1, Fill(3, {{2, 2}, {2, 3}}) + Fill(9, {{3, 4}, {3, 5}})},
      {"gems with backdrop, no box", 2, 0, 1, Fill(3, {{2, 2}, {2, 3}})},
      // A gem over another covers it exactly.
      {"gem over gem", 1, 0, 0, Fill(5, {{2, 2}}) + Fill(2, {{2, 2}}) + Fill(9, {{2, 3}}) + Fill(1, {{2, 3}})},
      // The marker: a plus 17 pixels long and 3 thick, with no box under it.
      {"marker on empty cells and alone", 1, 0, 0,
       Fill(0, {{2, 2}, {2, 3}}) + Fill(game::kMarker, {{2, 2}, {2, 3}, {2, 4}})},
      {"marker on gems", 1, 0, 0, Fill(4, {{2, 2}}) + Fill(6, {{2, 3}}) + Fill(game::kMarker, {{2, 2}, {2, 3}})},
      {"marker with gaps", 1, 1, 0, Fill(0, {{2, 2}, {2, 3}}) + Fill(game::kMarker, {{2, 2}, {2, 3}})},
  };

  const int cell = settings.cellSize, margin = 2;
  const int windowX = cell - margin, windowY = cell - margin;  // rows 2-3, columns 2-6 and around
  const int tileW = 5 * cell + 2 * margin, tileH = 2 * cell + 2 * margin, gap = 4, across = 2;
  const int rows = (static_cast<int>(std::size(cases)) + across - 1) / across;
  IndexedImage sheet(across * tileW + (across + 1) * gap, rows * tileH + (rows + 1) * gap);
  std::vector<GoldenRegion> regions;
  int i = 0;
  for (const CellCase& c : cases) {
    rig.screen.pixels.fill(kOldPixel);
    settings.backgroundMode = c.backgroundMode;
    settings.gapOffset = c.gapOffset;
    settings.gemBackdrop = c.gemBackdrop;
    for (const CellDraw& d : c.draws) DrawCell(rig.kit, settings, d.value, d.row, d.col);
    const int x = gap + (i % across) * (tileW + gap), y = gap + (i / across) * (tileH + gap);
    korvane::testing::Paste(sheet, korvane::testing::CropScreen(rig.screen, windowX, windowY, tileW, tileH), x, y);
    regions.push_back({c.name, x, y, tileW, tileH});
    ++i;
  }
  korvane::testing::ExpectMatchesGolden(sheet, "cells.png", regions);
}

TEST_F(BoardDrawTest, GemOverAnotherGemCoversItExactly) {
  DrawCell(rig.kit, settings, 5, 1, 1);
  DrawCell(rig.kit, settings, 2, 1, 1);
  for (int colour = 80; colour < 96; ++colour) EXPECT_EQ(Count(colour), 0);
}

TEST_F(BoardDrawTest, OtherValuesDrawNothing) {
  const auto before = rig.screen.pixels;
  for (game::CellValue v :
       {game::CellValue{10}, game::CellValue{-1}, game::CellValue{98}, game::CellValue{100}, game::CellValue{255}})
    DrawCell(rig.kit, settings, v, 1, 1);
  EXPECT_EQ(rig.screen.pixels, before);
}

TEST_F(BoardDrawTest, AnEmptyBoardRedrawnWithoutForceDrawsNothing) {
  const auto before = rig.screen.pixels;
  RedrawBoard(rig.kit, settings, game::Board{}, Force::Off);
  EXPECT_EQ(rig.screen.pixels, before);
}

// The whole board with two columns of the screen right of it: the stripes by column to the
// last cell, gems in the corners, a loaded 12 and 35 that keep their old pixels even in a
// forced redraw, and the marker with no box under it.
TEST_F(BoardDrawTest, RedrawBoardWithAndWithoutForce) {
  game::Board board;
  korvane::testing::Place(board, 1, 1, {"C.4", "4", "...Z"});
  board(1, 2) = game::kMarker;
  korvane::testing::Place(board, 1, 20, {"2"});
  korvane::testing::Place(board, 18, 1, {"1", "6", "7.......5"});
  korvane::testing::Place(board, 19, 19, {".3", "89"});
  struct Case {
    Force force;
    const char* golden;
  };
  for (const Case& c : {Case{Force::On, "board-forced.png"}, Case{Force::Off, "board-unforced.png"}}) {
    SCOPED_TRACE(c.golden);
    rig.screen.pixels.fill(kOldPixel);
    RedrawBoard(rig.kit, settings, board, c.force);
    korvane::testing::ExpectMatchesGolden(
        korvane::testing::CropScreen(rig.screen, 0, 0, 20 * settings.cellSize + 2, 20 * settings.cellSize), c.golden);
  }
}

// The repaint in a new look puts each cell's pixels once; the picture must be the one the
// plain drawing leaves: the board's square and one pixel beyond cleared, then every cell
// drawn over its box. Over every look (gaps, stripes or plain, an unknown stripe mode a
// miswritten setting could give), with and without marks, both gem colourings, and boards
// empty, full, holding markers, loaded values and negative ones, from a screen of old
// pixels, twice in turn so the kept tiles are used as well as made.
TEST_F(BoardDrawTest, RepaintInALookIsThePlainDrawingOfIt) {
  game::Board empty;
  game::Board full;
  for (int r = 1; r <= 20; ++r)
    for (int c = 1; c <= 20; ++c) full(r, c) = static_cast<game::CellValue>(1 + (r * 7 + c * 3) % 9);
  game::Board odd = full;
  korvane::testing::Place(odd, 1, 1, {"C.4Z", "....", "9.A."});
  odd(20, 20) = game::kMarker;
  odd(10, 10) = game::kMarker;
  odd(5, 17) = -3;
  odd(6, 17) = 255;
  odd(20, 1) = 0;
  game::Board sparse;
  korvane::testing::Place(sparse, 18, 1, {"1", "6", "7.......5"});
  korvane::testing::Place(sparse, 19, 19, {".3", "89"});
  struct BoardCase {
    const char* name;
    const game::Board* board;
  };
  const BoardCase boards[] = {{"empty", &empty}, {"full", &full}, {"odd values", &odd}, {"sparse", &sparse}};
  BoardRepaint repaint;
  for (int round = 0; round < 2; ++round) {
    for (int gaps : {0, 1}) {
      for (int stripes : {0, 1, 5}) {
        for (Marks marks : {Marks::Off, Marks::On}) {
          for (GemColours colours : {GemColours::Standard, GemColours::Safe}) {
            for (const BoardCase& b : boards) {
              Settings look = settings;
              look.gapOffset = static_cast<std::int16_t>(gaps);
              look.backgroundMode = static_cast<std::int16_t>(stripes);
              look.gemBackdrop = 1;
              look.marks = marks;
              look.gemColours = colours;
              SCOPED_TRACE(::testing::Message() << b.name << ", gaps " << gaps << ", stripes " << stripes << ", marks "
                                                << (marks == Marks::On) << ", safe " << (colours == GemColours::Safe));
              for (std::size_t i = 0; i < rig.screen.pixels.size(); ++i)
                rig.screen.pixels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
              platform::Screen plain = rig.screen;
              platform::Kit plainKit(plain, rig.host);
              plainKit.KitFillBox(platform::DrawMode::Set, 0, 0, 0, 480, 480);
              RedrawBoard(plainKit, look, *b.board, Force::On);
              rig.screen.drawn.Clear();
              repaint.Repaint(rig.kit, look, *b.board);
              ASSERT_TRUE(rig.screen.pixels == plain.pixels);
              // What changed lies in what the repaint says it drew.
              EXPECT_EQ(rig.screen.drawn.left, 0);
              EXPECT_EQ(rig.screen.drawn.top, 0);
              EXPECT_EQ(rig.screen.drawn.right, 480);
              EXPECT_EQ(rig.screen.drawn.bottom, 479);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvane::display
