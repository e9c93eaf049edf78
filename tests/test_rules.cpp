// The board rules: triples in scan order, scoring, clearing, collapse and the cascade.
#include <gtest/gtest.h>

#include <limits>

#include "helpers.h"

namespace korvane::game {
namespace {

using korvane::testing::BottomRows;
using korvane::testing::Place;
using korvane::testing::RecordingView;

// The triples a scan flashed, as "r1,c1 r2,c2 centre r,c", read off the recorded marker draws.
std::vector<std::string> Triples(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  std::string current;
  int markers = 0;
  for (const std::string& e : events) {
    // Gem draws and pauses are skipped; only markers, drawn as 99, say which cells belong to a
    // triple.
    if (e.rfind("D 99 ", 0) != 0) continue;
    std::string cell = e.substr(5);
    cell[cell.find(' ')] = ',';
    // Markers come in threes, end, end, centre: D 99 20 1, D 99 20 3, D 99 20 2 gives "20,1 20,3
    // centre 20,2".
    current += (markers == 2 ? "centre " : "") + cell + (markers == 2 ? "" : " ");
    if (++markers == 3) {
      out.push_back(current);
      current.clear();
      markers = 0;
    }
  }
  return out;
}

int MarkedCount(const Game& game) {
  int n = 0;
  for (int r = 1; r <= kBoardSize; ++r) {
    // Counts cells, not hits: in the 3 by 3 square the middle belongs to four triples and still
    // adds 1, giving 9.
    for (int c = 1; c <= kBoardSize; ++c) n += game.marks(r, c);
  }
  return n;
}

TEST(FindMatchesTest, SquareOfNineMakesEightTriplesInScanOrder) {
  Game game;
  Place(game.board, 5, 5, {"444", "444", "444"});
  RecordingView view;
  EXPECT_TRUE(FindMatches(game, view));
  const std::vector<std::string> expected = {
      "5,5 5,7 centre 5,6",  // horizontal, top middle
      "5,5 7,5 centre 6,5",  // vertical, left middle
      "5,6 7,6 centre 6,6",  // vertical, middle
      "6,5 6,7 centre 6,6",  // horizontal, middle
      "5,5 7,7 centre 6,6",  // falling diagonal
      "7,5 5,7 centre 6,6",  // rising diagonal
      "5,7 7,7 centre 6,7",  // vertical, right middle
      "7,5 7,7 centre 7,6",  // horizontal, bottom middle
  };
  EXPECT_EQ(Triples(view.events), expected);
  // The nth triple counts n times: horizontals are worth 20 and come 1st, 4th and 8th (260),
  // verticals 10 at 2nd, 3rd and 7th (120), diagonals 50 at 5th and 6th (550); 930 in all, times
  // the gem value 4.
  EXPECT_EQ(game.score, 930 * 4);
  EXPECT_EQ(game.chainCount, 8);
  EXPECT_EQ(game.dropMatchCount, 8);
  EXPECT_EQ(MarkedCount(game), 9);
  EXPECT_EQ(game.board(6, 6), 4);  // the scan never changes the board
}

// row and col give the top left cell of the drawing in rows; score, triples and marked are what
// one scan must yield from a fresh game.
struct ScanCase {
  const char* name;
  int row, col;
  std::vector<std::string_view> rows;
  std::int32_t score;
  std::int16_t triples;
  int marked;
};

// The test library finds this overload by the argument's namespace and prints the case name on a
// failure in place of raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, ScoresAsTheFirstFindsAfterALanding) {
  const ScanCase& c = GetParam();
  Game game;
  int row = c.row;
  for (std::string_view line : c.rows) Place(game.board, row++, c.col, {line});
  RecordingView view;
  // The result must be true exactly when a triple was found; without one the scan may neither draw
  // nor pause.
  EXPECT_EQ(FindMatches(game, view), c.triples > 0);
  EXPECT_EQ(game.score, c.score);
  EXPECT_EQ(game.chainCount, c.triples);
  EXPECT_EQ(MarkedCount(game), c.marked);
  if (c.triples == 0) {
    EXPECT_TRUE(view.events.empty());
  }
}

// Fresh games start the multiplier at 1. The plus scores its vertical first, 7 x 10 x 1, then its
// horizontal, 7 x 20 x 2, making 350; the run of five holds three overlapping triples, 3 x 20 x (1
// + 2 + 3) = 360. The edge and corner boards put triples against the board's limits. The last
// argument turns the names into parts of test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Boards, ScanTest,
                         ::testing::Values(ScanCase{"Empty", 1, 1, {}, 0, 0, 0},
                                           ScanCase{"NoLineOfThree", 18, 1, {"12.21", "21.12", "1.2.1"}, 0, 0, 0},
                                           ScanCase{"PlusShape", 8, 8, {".7.", "777", ".7."}, 50 * 7, 2, 5},
                                           ScanCase{"RunOfFour", 20, 1, {"3333"}, 180, 2, 4},
                                           ScanCase{"RunOfFive", 20, 16, {"33333"}, 360, 3, 5},
                                           ScanCase{"TopRowAtTheLeftEdge", 1, 1, {"222"}, 40, 1, 3},
                                           ScanCase{"RightColumn", 1, 20, {"9", "9", "9"}, 90, 1, 3},
                                           ScanCase{"BottomRightCorner", 18, 18, {"..5", ".5.", "5.."}, 250, 1, 3},
                                           ScanCase{"FallingDiagonal", 1, 1, {"6..", ".6.", "..6"}, 300, 1, 3},
                                           ScanCase{"LoadedTwelvesScoreWithTwelve", 10, 4, {"CCC"}, 12 * 20, 1, 3},
                                           ScanCase{"UnequalLoadedValuesDoNotMatch", 10, 4, {"CBC"}, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<ScanCase>& param) { return std::string(param.param.name); });

TEST(FindMatchesTest, OneTripleFlashesMarkersThenGemsWithAPauseAfterEach) {
  Game game;
  Place(game.board, 20, 1, {"555"});
  RecordingView view;
  FindMatches(game, view);
  const std::vector<std::string> expected = {"D 99 20 1", "D 99 20 3", "D 99 20 2", "P",
                                             "D 5 20 1",  "D 5 20 3",  "D 5 20 2",  "P"};
  EXPECT_EQ(view.events, expected);
}

TEST(FindMatchesTest, CountersWrapAtTheirWidths) {
  Game game;
  Place(game.board, 20, 1, {"999"});
  game.score = std::numeric_limits<std::int32_t>::max();
  game.chainCount = std::numeric_limits<std::int16_t>::max();
  game.dropMatchCount = std::numeric_limits<std::int16_t>::max();
  RecordingView view;
  FindMatches(game, view);
  EXPECT_EQ(game.chainCount, std::numeric_limits<std::int16_t>::min());
  EXPECT_EQ(game.dropMatchCount, std::numeric_limits<std::int16_t>::min());
  // -32768 x 9 x 20 added to the largest score, modulo 2^32.
  const std::uint32_t expected = 0x7FFFFFFFu + static_cast<std::uint32_t>(-32768 * 9 * 20);
  EXPECT_EQ(game.score, static_cast<std::int32_t>(expected));
}

TEST(ClearMarkedTest, EmptiesEachMarkedCellOnceInRowOrder) {
  Game game;
  Place(game.board, 8, 8, {".7.", "777", ".7."});
  RecordingView scan;
  FindMatches(game, scan);
  // A second view, so that the scan's flashes do not mix with the draws of the clearing.
  RecordingView view;
  ClearMarked(game, view);
  const std::vector<std::string> expected = {"D 0 8 9", "D 0 9 8", "D 0 9 9", "D 0 9 10", "D 0 10 9"};
  EXPECT_EQ(view.events, expected);
  EXPECT_EQ(MarkedCount(game), 0);
  EXPECT_EQ(BottomRows(game.board, 20), BottomRows(Board{}, 20));
}

TEST(CollapseTest, ColumnWithThreeGapsTakesFourPasses) {
  Game game;
  // The gems stand in rows 15, 17 and 19. A pass works from the bottom up, drawing the filled cell
  // before the emptied one; the top gem has three gaps below it, so three passes move gems and a
  // fourth finds nothing to do.
  Place(game.board, 15, 4, {"1", ".", "2", ".", "3", "."});
  RecordingView view;
  CollapseColumns(game, view);
  const std::vector<std::string> expected = {// pass 1: every gem with a gap below drops one row
                                             "D 3 20 4", "D 0 19 4", "D 2 18 4", "D 0 17 4", "D 1 16 4", "D 0 15 4",
                                             // pass 2
                                             "D 2 19 4", "D 0 18 4", "D 1 17 4", "D 0 16 4",
                                             // pass 3; pass 4 moves nothing
                                             "D 1 18 4", "D 0 17 4"};
  EXPECT_EQ(view.events, expected);
  EXPECT_EQ(game.board(18, 4), 1);
  EXPECT_EQ(game.board(19, 4), 2);
  EXPECT_EQ(game.board(20, 4), 3);
  EXPECT_EQ(game.board(17, 4), 0);
}

TEST(CollapseTest, SettledColumnsDrawNothingAndEveryColumnSettles) {
  Game game;
  Place(game.board, 18, 1, {"1.......4", "2..5....4", "3..5...64"});
  RecordingView view;
  CollapseColumns(game, view);
  EXPECT_TRUE(view.events.empty());

  // Gems of a loaded board above gaps, row 1 included, all fall in one collapse.
  Place(game.board, 1, 12, {"7.8"});
  Place(game.board, 10, 14, {"9"});
  CollapseColumns(game, view);
  // In column 14 the 9 lands on row 20 and the 8 on row 19, so gems keep their order.
  EXPECT_EQ(BottomRows(game.board, 3),
            "1.......4...........\n"
            "2..5....4....8......\n"
            "3..5...64..7.9......\n");
}

TEST(CascadeTest, FallingGemCompletesASecondTripleWithTheNextMultiplier) {
  Game game;
  // The landing completed 444; the 2 above its right end falls into the gap beside 22.
  Place(game.board, 19, 1, {"..2", "44422"});
  RecordingView view;
  ResolveLanding(game, view);
  // Clearing 444 opens row 20, column 3; the 2 drops in and makes 222 in columns 3 to 5, so 80 is
  // added twice.
  EXPECT_EQ(game.score, 1 * 4 * 20 + 2 * 2 * 20);
  EXPECT_EQ(game.chainCount, 2);
  EXPECT_EQ(game.dropMatchCount, 2);
  EXPECT_EQ(BottomRows(game.board, 2), BottomRows(Board{}, 2));
}

TEST(CascadeTest, LandingWithoutATripleScansOnce) {
  Game game;
  Place(game.board, 18, 10, {"1", "2", "3"});
  // A count left from an earlier landing, which must be back at 0 afterwards.
  game.dropMatchCount = 5;
  RecordingView view;
  ResolveLanding(game, view);
  EXPECT_TRUE(view.events.empty());
  EXPECT_EQ(game.dropMatchCount, 0);
  EXPECT_EQ(game.score, 0);
}

TEST(CascadeTest, MultiplierKeepsRisingAcrossScans) {
  Game game;
  Place(game.board, 17, 1, {"..3", "..2", "111", "22.2"});
  RecordingView view;
  ResolveLanding(game, view);
  // Scan 1: 111 (x1). Column 3 settles 3 over 2, so row 20 reads 2222: two triples (x2, x3).
  // Scan 3 finds nothing once the 3 has fallen to row 20.
  EXPECT_EQ(game.chainCount, 3);
  EXPECT_EQ(game.dropMatchCount, 3);
  // 20 + 80 + 120 = 220; the multiplier goes on from 1 to 2 and 3 instead of starting anew for the
  // second scan.
  EXPECT_EQ(game.score, 1 * 1 * 20 + 2 * 2 * 20 + 3 * 2 * 20);
  EXPECT_EQ(BottomRows(game.board, 2), std::string(20, '.') + "\n..3" + std::string(17, '.') + "\n");
}

}  // namespace
}  // namespace korvane::game
