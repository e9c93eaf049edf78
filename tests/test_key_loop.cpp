// The key loop's command table and the piece loop around it.
#include <gtest/gtest.h>

#include "helpers.h"
#include "platform/fatal.h"
#include "platform/keys.h"

namespace korvane::game {
namespace {

using korvane::testing::Place;
using korvane::testing::Rig;
using namespace platform;

struct KeyLoopTest : ::testing::Test {
  KeyLoopTest() {
    game.piece = Piece{1, 2, 3};
    display::RedrawBoard(rig.kit, game.display, game.board, display::Force::On);
    DrawPiece(game, rig.kit, position);
  }
  KeyOutcome Press(const std::string& key) {
    KeyOutcome outcome = HandleKey(game, rig.context, position, key);
    if (outcome == KeyOutcome::Continue) DrawPiece(game, rig.kit, position);
    return outcome;
  }
  Rig rig;
  Game& game = rig.game;
  PiecePosition position;
};

TEST_F(KeyLoopTest, SidewaysMovesStopAtTheEdges) {
  for (int i = 0; i < 25; ++i) Press(kKeyLeft);
  EXPECT_EQ(position.pieceCol, 1);
  for (int i = 0; i < 25; ++i) Press(kKeyRight);
  EXPECT_EQ(position.pieceCol, 20);
  EXPECT_EQ(position.pieceRow, 1);
}

TEST_F(KeyLoopTest, SidewaysMoveIsRefusedWhenAnyNeighbourIsOccupied) {
  for (int blocked = 0; blocked < 3; ++blocked) {
    game.board = Board{};
    game.board(1 + blocked, 9) = 4;   // beside the top, middle or bottom gem
    game.board(1 + blocked, 11) = 4;
    Press(kKeyLeft);
    Press(kKeyRight);
    EXPECT_EQ(position.pieceCol, 10) << "blocked beside gem " << blocked;
  }
  game.board = Board{};
  game.board(4, 9) = 4;  // below the neighbouring cells does not block
  Press(kKeyLeft);
  EXPECT_EQ(position.pieceCol, 9);
}

TEST_F(KeyLoopTest, SeventeenDownsReachTheBottomAndTheEighteenthLands) {
  for (int i = 0; i < 17; ++i) ASSERT_EQ(Press(kKeyDown), KeyOutcome::Continue);
  EXPECT_EQ(position.pieceRow, 18);
  EXPECT_EQ(Press(kKeyDown), KeyOutcome::Landed);
  EXPECT_EQ(position.pieceRow, 18);
}

TEST_F(KeyLoopTest, DownOnAGemLandsWhateverTheRow) {
  game.board(6, 10) = 9;
  EXPECT_EQ(Press(kKeyDown), KeyOutcome::Continue);
  EXPECT_EQ(Press(kKeyDown), KeyOutcome::Continue);
  EXPECT_EQ(position.pieceRow, 3);
  EXPECT_EQ(Press(kKeyDown), KeyOutcome::Landed);
}

TEST_F(KeyLoopTest, UpCyclesTheGemsTopToBottom) {
  Press(kKeyUp);
  EXPECT_EQ(game.piece, (Piece{2, 3, 1}));
  Press(kKeyUp);
  EXPECT_EQ(game.piece, (Piece{3, 1, 2}));
  Press(kKeyUp);
  EXPECT_EQ(game.piece, (Piece{1, 2, 3}));
}

TEST_F(KeyLoopTest, OnlyLowerCaseHRefillsWithThreeEqualGems) {
  Press("H");
  EXPECT_EQ(game.piece, (Piece{1, 2, 3}));
  for (int i = 0; i < 50; ++i) {
    Press("h");
    EXPECT_EQ(game.piece[0], game.piece[1]);
    EXPECT_EQ(game.piece[1], game.piece[2]);
    EXPECT_GE(game.piece[0], 1);
    EXPECT_LE(game.piece[0], 9);
  }
}

TEST_F(KeyLoopTest, UnknownKeysChangeNothing) {
  const auto pixels = rig.screen.pixels;
  for (const std::string& key : {std::string("x"), std::string("\t"), ExtendedKey(61), ExtendedKey(133),
                                 std::string("\r"), std::string{'\0'}, std::string("P"), std::string("K")}) {
    EXPECT_EQ(Press(key), KeyOutcome::Continue);
  }
  EXPECT_EQ(position.pieceRow, 1);
  EXPECT_EQ(position.pieceCol, 10);
  EXPECT_EQ(game.piece, (Piece{1, 2, 3}));
  EXPECT_EQ(rig.screen.pixels, pixels);
}

TEST_F(KeyLoopTest, AMoveRepaintsTheLeftCellsThenDrawsThePiece) {
  Press(kKeyRight);
  // Old column 10 (even) shows its empty background again; column 11 shows the gems.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(rig.screen.Pixel(9 * 24 + 12, k * 24 + 12), 255);
    EXPECT_EQ(rig.screen.Pixel(10 * 24 + 12, k * 24 + 12), 16 * (k + 1) + 11);
  }
  Press(kKeyDown);  // the overlap of old and new cells shows the piece on top
  EXPECT_EQ(rig.screen.Pixel(10 * 24 + 12, 0 * 24 + 12), 254);
  EXPECT_EQ(rig.screen.Pixel(10 * 24 + 12, 1 * 24 + 12), 16 + 11);
}

TEST_F(KeyLoopTest, F1AndF2TwiceRestoreTheLook) {
  const auto pixels = rig.screen.pixels;
  Press(kKeyF1);
  EXPECT_EQ(game.display.backgroundMode, 0);
  EXPECT_EQ(rig.screen.Pixel(0, 0), 255);  // column 1 plain now
  EXPECT_TRUE(rig.screen.displayOn);
  EXPECT_EQ(game.display.gemBackdrop, 0);
  Press(kKeyF1);
  EXPECT_EQ(rig.screen.pixels, pixels);

  Press(kKeyF2);
  EXPECT_EQ(game.display.gapOffset, 1);
  EXPECT_EQ(rig.screen.Pixel(24, 24), 0);  // black lines between the boxes
  EXPECT_EQ(rig.screen.Pixel(25, 25), 255);
  Press(kKeyF2);
  EXPECT_EQ(rig.screen.pixels, pixels);
}

TEST_F(KeyLoopTest, EscapeEndsInTextMode) {
  EXPECT_EQ(Press(kKeyEscape), KeyOutcome::Quit);
  EXPECT_EQ(rig.screen.mode, VideoMode::Text);
}

TEST(RunGameTest, EighteenDownsLandThePieceAndTheNextOneStartsAtTheTop) {
  std::vector<ScriptItem> script(18, ScriptKey{kKeyDown});
  Rig rig(std::move(script));
  Random same(1);  // the rig's generator has the same seed
  Piece first{}, second{};
  for (CellValue& gem : first) gem = RandomGem(same, 9);
  for (CellValue& gem : second) gem = RandomGem(same, 9);
  ASSERT_FALSE(first[0] == first[1] && first[1] == first[2]) << "seed gives a vertical triple";

  EXPECT_THROW(RunGame(rig.game, rig.context), QuitRequested);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(rig.game.board(18 + k, 10), first[static_cast<std::size_t>(k)]);
  EXPECT_EQ(rig.game.board(17, 10), 0);
  EXPECT_EQ(rig.game.piece, second);
  EXPECT_EQ(rig.game.score, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(rig.screen.Pixel(9 * 24 + 12, k * 24 + 12), 16 * second[static_cast<std::size_t>(k)] + 11);
  }
}

TEST(RunGameTest, StartsWithTheEmptyStripedBoardAndPanel) {
  Rig rig;  // no keys: the first wait ends the run
  EXPECT_THROW(RunGame(rig.game, rig.context), QuitRequested);
  EXPECT_EQ(rig.screen.Pixel(0, 479), 254);
  EXPECT_EQ(rig.screen.Pixel(479, 479), 255);
  // The piece is drawn at rows 1-3 of column 10.
  for (int k = 0; k < 3; ++k) EXPECT_NE(rig.screen.Pixel(9 * 24 + 12, k * 24 + 12), 255);
  EXPECT_EQ(rig.screen.Pixel(9 * 24 + 12, 3 * 24 + 12), 255);
}

}  // namespace
}  // namespace korvane::game

namespace korvane::game {
namespace {

// A host that fails once, inside the game's first wait for a key, as an internal error would.
class FailingOnceHost final : public platform::Host {
 public:
  explicit FailingOnceHost(std::vector<platform::ScriptItem> script) : inner_(std::move(script), 43200.0) {}
  void WaitRetrace() override { inner_.WaitRetrace(); }
  std::string PollKey() override { return inner_.PollKey(); }
  void FlushKeys() override { inner_.FlushKeys(); }
  void WaitForKey() override {
    if (!failed_) {
      failed_ = true;
      throw platform::FatalError("Out of memory");
    }
    inner_.WaitForKey();
  }
  double TimeOfDay() override { return inner_.TimeOfDay(); }
  void Sleep(double seconds) override { inner_.Sleep(seconds); }

 private:
  platform::HeadlessHost inner_;
  bool failed_ = false;
};

std::string TextRow(const platform::Screen& screen, int row) {
  std::string text;
  for (int col = 0; col < platform::kTextColumns; ++col) {
    auto ch = screen.text[static_cast<std::size_t>(row * platform::kTextColumns + col)];
    if (ch != 0) text += static_cast<char>(ch);
  }
  return text;
}

TEST(GameMainTest, FatalErrorIsShownOnTheTextScreenAndWaitsForAKey) {
  // Enter ends the title; the failure comes at the first key wait; "x" is the key that ends it.
  FailingOnceHost host({platform::ScriptKey{"\r"}, platform::ScriptKey{"x"}, platform::ScriptKey{"y"}});
  platform::Screen screen;
  platform::Kit kit(screen, host);
  platform::Random random;
  Context context{kit, host, random, save::RealFileSystem()};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(GameMain(context, 1u), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Out of memory"), std::string::npos);
  EXPECT_EQ(screen.mode, platform::VideoMode::Text);
  EXPECT_EQ(TextRow(screen, 0), "Out of memory");
  EXPECT_EQ(TextRow(screen, 1), "Hit any key to return to system");
  EXPECT_EQ(host.PollKey(), "y");  // exactly one key was taken to end it
}

TEST(GameMainTest, EscapeEndsWithZeroAndAClosedWindowToo) {
  platform::HeadlessHost host({platform::ScriptKey{"\r"}, platform::ScriptKey{platform::kKeyEscape}}, 43200.0);
  platform::Screen screen;
  platform::Kit kit(screen, host);
  platform::Random random;
  Context context{kit, host, random, save::RealFileSystem()};
  EXPECT_EQ(GameMain(context, 1u), 0);
  EXPECT_EQ(screen.mode, platform::VideoMode::Text);

  platform::HeadlessHost closing({}, 43200.0);  // no keys: the title's first poll is a close
  platform::Screen screen2;
  platform::Kit kit2(screen2, closing);
  Context context2{kit2, closing, random, save::RealFileSystem()};
  EXPECT_EQ(GameMain(context2, std::nullopt), 0);
}

}  // namespace
}  // namespace korvane::game
