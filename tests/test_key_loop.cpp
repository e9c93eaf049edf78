// The command table, the piece's movement rules, and the play step that draws from them.
#include <gtest/gtest.h>

#include <memory>

#include "game/commands.h"
#include "game/play.h"
#include "helpers.h"
#include "input/keys.h"
#include "platform/fatal.h"

namespace korvane::game {
namespace {

using korvane::testing::Place;
using korvane::testing::Rig;
using namespace platform;
using namespace hosts::headless;
using namespace input;

// Each key is a string that CommandForKey looks up whole: "hh" gives nothing although "h" is a
// command. Case matters per letter: "s" and "S" both save, but only "h" refills and "H" gives
// nothing.
TEST(CommandTableTest, EachKeyOfTheGameGivesItsCommandAndNoOtherKeyDoes) {
  struct Case {
    std::string key;
    std::optional<Command> command;
  };
  const Case cases[] = {
      {kKeyEscape, Command::Quit},
      {kKeyLeft, Command::MoveLeft},
      {kKeyRight, Command::MoveRight},
      {kKeyUp, Command::Cycle},
      {kKeyDown, Command::Down},
      {"s", Command::Save},
      {"S", Command::Save},
      {"l", Command::Load},
      {"L", Command::Load},
      {"h", Command::Refill},
      {kKeyF1, Command::Background},
      {kKeyF2, Command::Gaps},
      {"H", std::nullopt},
      {"x", std::nullopt},
      {"\r", std::nullopt},
      {"\t", std::nullopt},
      {"\b", std::nullopt},
      {ExtendedKey(61), std::nullopt},
      {ExtendedKey(133), std::nullopt},
      {std::string{'\0'}, std::nullopt},
      {"P", std::nullopt},
      {"K", std::nullopt},
      {"", std::nullopt},
      {"hh", std::nullopt},
  };
  // Some of these strings may have no name, so the failure message falls back to "?" instead of
  // reading an empty optional.
  for (const Case& c : cases) EXPECT_EQ(CommandForKey(c.key), c.command) << NameOfKey(c.key).value_or("?");
}

// Takes each name to its key string and back, so a code that two names shared, or one that also
// stood for a command, would fail here.
TEST(CommandTableTest, KeysTypedWithAModifierHaveTheirOwnCodesAndNoCommand) {
  struct Case {
    std::string name;
    int code;
  };
  const Case cases[] = {
      {"Alt+h", 35},      {"Alt+s", 31},       {"Alt+l", 38},     {"Alt+a", 30},      {"Alt+z", 44},
      {"Ctrl+Left", 115}, {"Ctrl+Right", 116}, {"Ctrl+Up", 141},  {"Ctrl+Down", 145}, {"Alt+Left", 155},
      {"Alt+Right", 157}, {"Alt+Up", 152},     {"Alt+Down", 160}, {"Shift+F1", 84},   {"Ctrl+F2", 95},
      {"Alt+F1", 104},    {"Alt+1", 120},      {"Alt+0", 129},    {"Alt+Esc", 1},     {"Shift+F12", 136},
  };
  for (const Case& c : cases) {
    std::optional<std::string> key = KeyFromName(c.name);
    // This must be an ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(*key, ExtendedKey(c.code)) << c.name;
    EXPECT_EQ(CommandForKey(*key), std::nullopt) << c.name;
    EXPECT_EQ(NameOfKey(*key), c.name);
  }
  // Shift with an arrow is the arrow, as on the PC; an unnamed base gives nothing.
  EXPECT_EQ(CombinedNamedKey("Left", Modifier::Shift), kKeyLeft);
  EXPECT_EQ(CombinedNamedKey("Left", Modifier::Ctrl), ExtendedKey(115));
  EXPECT_EQ(CombinedNamedKey("Nope", Modifier::Alt), std::nullopt);
  // Alt goes by the key and not by the letter's case, so 'H' gives the same code 35 as "Alt+h"
  // above. Ctrl with a letter yields no key here.
  EXPECT_EQ(CombinedCharacterKey('H', Modifier::Alt), ExtendedKey(35));
  EXPECT_EQ(CombinedCharacterKey('h', Modifier::Ctrl), std::nullopt);
}

// Checks the table in both directions. If two names had the same string, NameOfKey could return
// only one of them, and the entry with the other name would fail.
TEST(CommandTableTest, EveryNamedKeyHasOneStringAndEveryStringOneName) {
  for (const NamedKey& entry : NamedKeys()) {
    EXPECT_EQ(KeyFromName(entry.name), std::string(entry.key)) << entry.name;
    EXPECT_EQ(NameOfKey(entry.key), std::string(entry.name)) << entry.name << " shares its string";
  }
  // Runs from '!' to '~', the printable ASCII characters without the space; each must be its own
  // name.
  for (char ch = '!'; ch < 0x7F; ++ch) EXPECT_EQ(NameOfKey(std::string(1, ch)), std::string(1, ch));
}

// MovePiece on a board drawn as text; the piece always starts in rows `row`..`row`+2.
TEST(MovePieceTest, EachCommandAtTheWallsTheBottomAndBesideGems) {
  // Positions are given as row, then column, and the row is that of the piece's top gem. Columns
  // run from 1 to 20.
  struct Case {
    const char* where;
    std::initializer_list<std::string_view> rows;  // placed at row 1, column 1
    PiecePosition start;
    Command command;
    MoveOutcome outcome;
    PiecePosition end;
  };
  // Copying an initializer_list copies no elements, so each Case refers to the arrays behind these
  // named lists, which must live until the loop is done.
  const std::initializer_list<std::string_view> empty = {};
  // The gem is in row 3, column 9. A piece starting at row 1, column 10 covers rows 1 to 3, so
  // only its lowest gem is stopped on the way left.
  const std::initializer_list<std::string_view> gemBesideBottomLeft = {"", "", "........1..........."};
  const std::initializer_list<std::string_view> gemBesideTopRight = {"..........1........."};
  const std::initializer_list<std::string_view> gemBelow = {"", "", "", ".........1.........."};
  // Row 4, column 9 is diagonal to the piece in column 10. Moving left needs only rows 1 to 3 of
  // column 9, and moving down needs only row 4 of column 10, so both succeed.
  const std::initializer_list<std::string_view> gemDiagonallyBelow = {"", "", "", "........1..........."};
  // Row 18 is the lowest start, since the piece then fills rows 18 to 20. Blocked and Landed both
  // leave the position as it was; a piece that rests on something can still move sideways.
  const Case cases[] = {
      {"left wall", empty, {5, 1}, Command::MoveLeft, MoveOutcome::Blocked, {5, 1}},
      {"left wall", empty, {5, 1}, Command::MoveRight, MoveOutcome::Moved, {5, 2}},
      {"right wall", empty, {5, 20}, Command::MoveRight, MoveOutcome::Blocked, {5, 20}},
      {"right wall", empty, {5, 20}, Command::MoveLeft, MoveOutcome::Moved, {5, 19}},
      {"top", empty, {1, 10}, Command::Down, MoveOutcome::Moved, {2, 10}},
      {"top", empty, {1, 10}, Command::Cycle, MoveOutcome::Cycled, {1, 10}},
      {"bottom row", empty, {18, 10}, Command::Down, MoveOutcome::Landed, {18, 10}},
      {"bottom row", empty, {18, 10}, Command::MoveLeft, MoveOutcome::Moved, {18, 9}},
      {"one above the bottom", empty, {17, 10}, Command::Down, MoveOutcome::Moved, {18, 10}},
      {"on a gem", gemBelow, {1, 10}, Command::Down, MoveOutcome::Landed, {1, 10}},
      {"on a gem", gemBelow, {1, 10}, Command::MoveRight, MoveOutcome::Moved, {1, 11}},
      {"beside a gem at the bottom gem",
       gemBesideBottomLeft,
       {1, 10},
       Command::MoveLeft,
       MoveOutcome::Blocked,
       {1, 10}},
      {"beside a gem at the top gem", gemBesideTopRight, {1, 10}, Command::MoveRight, MoveOutcome::Blocked, {1, 10}},
      {"a gem below the neighbours", gemDiagonallyBelow, {1, 10}, Command::MoveLeft, MoveOutcome::Moved, {1, 9}},
      {"a gem below the neighbours", gemDiagonallyBelow, {1, 10}, Command::Down, MoveOutcome::Moved, {2, 10}},
      {"top", empty, {1, 10}, Command::Save, MoveOutcome::NotAPieceCommand, {1, 10}},
      {"top", empty, {1, 10}, Command::Refill, MoveOutcome::NotAPieceCommand, {1, 10}},
      {"top", empty, {1, 10}, Command::Quit, MoveOutcome::NotAPieceCommand, {1, 10}},
  };
  for (const Case& c : cases) {
    Board board;
    Place(board, 1, 1, c.rows);
    Piece piece{1, 2, 3};
    // MovePiece changes the position in place, so each case works on a copy, along with a new
    // board and piece.
    PiecePosition position = c.start;
    EXPECT_EQ(MovePiece(board, piece, position, c.command), c.outcome) << c.where;
    EXPECT_EQ(position, c.end) << c.where;
    // A cycle sends the top gem to the bottom, (1, 2, 3) to (2, 3, 1), and other commands keep the
    // order. The parentheses stop the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(piece, c.command == Command::Cycle ? (Piece{2, 3, 1}) : (Piece{1, 2, 3})) << c.where;
  }
}

TEST(MovePieceTest, ThreeCyclesRestoreTheOrderAndSeventeenDownsReachTheBottom) {
  Board board;
  Piece piece{1, 2, 3};
  PiecePosition position;
  MovePiece(board, piece, position, Command::Cycle);
  MovePiece(board, piece, position, Command::Cycle);
  // The order goes (1, 2, 3), (2, 3, 1), (3, 1, 2), and the third cycle brings back the first.
  EXPECT_EQ(piece, (Piece{3, 1, 2}));
  MovePiece(board, piece, position, Command::Cycle);
  EXPECT_EQ(piece, (Piece{1, 2, 3}));
  // The default position has its top gem in row 1, so 17 moves down reach row 18 and the next one
  // lands.
  for (int i = 0; i < 17; ++i) ASSERT_EQ(MovePiece(board, piece, position, Command::Down), MoveOutcome::Moved);
  EXPECT_EQ(position.pieceRow, 18);
  EXPECT_EQ(MovePiece(board, piece, position, Command::Down), MoveOutcome::Landed);
}

// The play step on a ready game, with the piece (1, 2, 3) at the start.
struct PlayStepTest : ::testing::Test {
  // The members below are initialised before this body runs, so the play step already exists. The
  // known piece is put in and then drawn, so that the screen agrees with the game when a test
  // takes its first look.
  PlayStepTest() {
    game.piece = Piece{1, 2, 3};
    DrawPiece(game, rig.kit, play->Position());
  }
  // Hands the key straight to the play step, without going through the host's key script.
  StepResult Press(const std::string& key) { return play->TakeKey(key); }
  // The order of these members matters: game refers into rig, and play is built from both.
  // Destruction runs in reverse, so play goes first.
  Rig rig;
  Game& game = rig.game;
  std::unique_ptr<Play> play = std::make_unique<Play>(game, rig.context);
};

TEST_F(PlayStepTest, OnlyLowerCaseHRefillsWithThreeEqualGems) {
  Press("H");
  EXPECT_EQ(game.piece, (Piece{1, 2, 3}));
  // Repeated so that the equality and the range 1 to 9 are checked on many refills instead of one.
  for (int i = 0; i < 50; ++i) {
    Press("h");
    EXPECT_EQ(game.piece[0], game.piece[1]);
    EXPECT_EQ(game.piece[1], game.piece[2]);
    EXPECT_GE(game.piece[0], 1);
    EXPECT_LE(game.piece[0], 9);
  }
}

TEST_F(PlayStepTest, UnknownKeysChangeNothing) {
  // auto makes a copy here, not a reference, so this stays a snapshot while the screen goes on
  // changing.
  const auto pixels = rig.screen.pixels;
  // The elements of a braced list in a range-for must all have one type, hence the explicit
  // strings. The braces in std::string{'\0'} give one zero character, where std::string("\0")
  // would be empty.
  for (const std::string& key : {std::string("x"), std::string("\t"), ExtendedKey(61), ExtendedKey(133),
                                 std::string("\r"), std::string{'\0'}, std::string("P"), std::string("K"),
                                 *KeyFromName("Alt+h"), *KeyFromName("Ctrl+Left"), *KeyFromName("Alt+Down")}) {
    const StepResult step = Press(key);
    EXPECT_EQ(step.command, std::nullopt);
    EXPECT_FALSE(step.quit);
  }
  EXPECT_EQ(play->Position(), PiecePosition{});
  EXPECT_EQ(game.piece, (Piece{1, 2, 3}));
  EXPECT_EQ(rig.screen.pixels, pixels);
}

TEST_F(PlayStepTest, AMoveRepaintsTheLeftCellsThenDrawsThePiece) {
  Press(kKeyRight);
  // Old column 10 (even) shows its empty background again; column 11 shows the gems.
  for (int k = 0; k < 3; ++k) {
    // Cells are 24 pixels wide, so the centre of column 10 is x = 9 * 24 + 12 = 228. An even
    // column's background is 255 and an odd one's is 254.
    EXPECT_EQ(rig.screen.Pixel(9 * 24 + 12, k * 24 + 12), 255);
    // The centre of gem g has colour 16 * g + 11, so the gems 1, 2 and 3 give 27, 43 and 59 from
    // the top down.
    EXPECT_EQ(rig.screen.Pixel(10 * 24 + 12, k * 24 + 12), 16 * (k + 1) + 11);
  }
  Press(kKeyDown);  // the overlap of old and new cells shows the piece on top
  // The piece went from rows 1-3 to rows 2-4 of column 11. Row 1 is left and shows the odd
  // column's 254, while row 2 now has gem 1. If the old cells were repainted after the drawing,
  // row 2 would be blank.
  EXPECT_EQ(rig.screen.Pixel(10 * 24 + 12, 0 * 24 + 12), 254);
  EXPECT_EQ(rig.screen.Pixel(10 * 24 + 12, 1 * 24 + 12), 16 + 11);
}

TEST_F(PlayStepTest, F1AndF2TwiceRestoreTheLook) {
  const auto pixels = rig.screen.pixels;
  Press(kKeyF1);
  EXPECT_EQ(game.display.backgroundMode, 0);
  EXPECT_EQ(rig.screen.Pixel(0, 0), 255);  // column 1 plain now
  EXPECT_TRUE(rig.screen.displayOn);
  EXPECT_EQ(game.display.gemBackdrop, 0);
  Press(kKeyF1);
  // The snapshot includes the piece drawn by the fixture, so a change of look must redraw the
  // piece as well as the background.
  EXPECT_EQ(rig.screen.pixels, pixels);

  Press(kKeyF2);
  EXPECT_EQ(game.display.gapOffset, 1);
  // Pixel (24, 24) is the top left corner of the cell at row 2, column 2. With a gap offset of 1
  // it belongs to the line, and the box begins one pixel further in.
  EXPECT_EQ(rig.screen.Pixel(24, 24), 0);  // black lines between the boxes
  EXPECT_EQ(rig.screen.Pixel(25, 25), 255);
  Press(kKeyF2);
  EXPECT_EQ(rig.screen.pixels, pixels);
}

// Escape is reported through the step's quit flag. A script that runs out leaves RunGame by a
// QuitRequested exception instead, as the tests below expect.
TEST_F(PlayStepTest, EscapeEndsInTextMode) {
  EXPECT_TRUE(Press(kKeyEscape).quit);
  EXPECT_EQ(rig.screen.mode, VideoMode::Text);
}

TEST(RunGameTest, EighteenDownsLandThePieceAndTheNextOneStartsAtTheTop) {
  // Seventeen keys move the piece from row 1 to row 18 and the eighteenth lands it. The wait after
  // that finds no key and ends the run.
  std::vector<ScriptItem> script(18, ScriptKey{kKeyDown});
  Rig rig(std::move(script));
  Random same(1);  // the rig's generator has the same seed
  Piece first{}, second{};
  // The gems must be drawn in the game's own order, the whole first piece from top to bottom and
  // then the second. One extra draw on either side would shift all that follow.
  for (CellValue& gem : first) gem = RandomGem(same, 9);
  for (CellValue& gem : second) gem = RandomGem(same, 9);
  // The checks below expect the landed gems to stay and the score to be 0, which holds only if the
  // first piece is not three equal gems.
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
  // The board is 20 * 24 = 480 pixels wide, so x = 0 lies in column 1 (odd, 254) and x = 479 in
  // column 20 (even, 255).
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
  explicit FailingOnceHost(std::vector<hosts::headless::ScriptItem> script) : inner_(std::move(script), 43200.0) {}
  void WaitRetrace() override { inner_.WaitRetrace(); }
  std::string PollKey() override { return inner_.PollKey(); }
  void FlushKeys() override { inner_.FlushKeys(); }
  void WaitForKey() override {
    if (!failed_) {
      // Set before the throw, so that the wait after the error message reaches the inner host and
      // takes a real key. Otherwise that wait would fail too.
      failed_ = true;
      throw platform::FatalError("Out of memory");
    }
    inner_.WaitForKey();
  }
  double TimeOfDay() override { return inner_.TimeOfDay(); }
  void Sleep(double seconds) override { inner_.Sleep(seconds); }
  std::uint64_t RetraceCount() const override { return inner_.RetraceCount(); }

 private:
  hosts::headless::HeadlessHost inner_;
  bool failed_ = false;
};

// Cells holding 0 are skipped wherever they stand, so unused cells after a message do not spoil
// the comparison. Spaces count only if they were written as characters.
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
  FailingOnceHost host(
      {hosts::headless::ScriptKey{"\r"}, hosts::headless::ScriptKey{"x"}, hosts::headless::ScriptKey{"y"}});
  platform::Screen screen;
  platform::Kit kit(screen, host);
  platform::Random random;
  std::string reported;
  // The callback appends, so a message reported twice would show up as a longer string.
  Context context{kit, host, random, save::RealFileSystem(), [&](std::string_view m) { reported += m; }};
  // The fatal error does not leave GameMain as an exception: it becomes the return value 1, after
  // the report, the change to text mode and the wait for a key.
  EXPECT_EQ(GameMain(context, 1u), 1);
  EXPECT_EQ(reported, "Out of memory");
  EXPECT_EQ(screen.mode, platform::VideoMode::Text);
  EXPECT_EQ(TextRow(screen, 0), "Out of memory");
  EXPECT_EQ(TextRow(screen, 1), "Hit any key to return to system");
  EXPECT_EQ(host.PollKey(), "y");  // exactly one key was taken to end it
}

TEST(GameMainTest, EscapeEndsWithZeroAndAClosedWindowToo) {
  hosts::headless::HeadlessHost host({hosts::headless::ScriptKey{"\r"}, hosts::headless::ScriptKey{input::kKeyEscape}},
                                     43200.0);
  platform::Screen screen;
  platform::Kit kit(screen, host);
  platform::Random random;
  Context context{kit, host, random, save::RealFileSystem()};
  EXPECT_EQ(GameMain(context, 1u), 0);
  EXPECT_EQ(screen.mode, platform::VideoMode::Text);

  // A second host, screen and kit keep this run apart from the first; only the generator is
  // shared.
  hosts::headless::HeadlessHost closing({}, 43200.0);  // no keys: the title's first poll is a close
  platform::Screen screen2;
  platform::Kit kit2(screen2, closing);
  Context context2{kit2, closing, random, save::RealFileSystem()};
  EXPECT_EQ(GameMain(context2, 7u), 0);
}

}  // namespace
}  // namespace korvane::game
