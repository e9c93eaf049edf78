// The score panel: number texts, positions, suffix bytes, the average and the cleared strip.
#include <gtest/gtest.h>

#include <limits>

#include "game/panel.h"
#include "game/play.h"
#include "helpers.h"
#include "input/keys.h"
#include "platform/font.h"

namespace korvane::game {
namespace {

using korvane::testing::Rig;

// A non-negative number keeps a leading space where a negative one has its minus sign, so both
// forms take the same width for the same digits.
TEST(PanelTest, NumberTextAndLinePosition) {
  struct Case {
    std::int64_t value;
    const char* text;
    int x;
  };
  // The last value is one past the 32-bit range; an average can reach it, so the text has to be
  // made from 64 bits.
  const Case cases[] = {
      {0, " 0", 574},
      {125, " 125", 558},
      {31, " 31", 566},
      {2147483647, " 2147483647", 502},
      {-10, "-10", 566},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648", 502},
      {2147483648LL, " 2147483648", 502},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.value), c.text);
    // The line starts 8 pixels further left for each character, which holds the number's right
    // edge at x = 590: " 0" gives 590 - 2 * 8 = 574, and " 2147483647" gives 590 - 11 * 8 = 502.
    EXPECT_EQ(PanelLineX(NumberText(c.value).size()), c.x) << c.text;
  }
}

// The á is the single byte A0 here, not the two bytes of UTF-8, because each byte of a text picks
// one glyph of the font.
TEST(PanelTest, SuffixBytesAreCodePage437) {
  EXPECT_EQ(kPointsSuffix, std::string("\x20\x70\x6F\x6E\x74"));
  EXPECT_EQ(kTriplesSuffix, std::string("\x20\x6C\xA0\x6E\x63"));
  EXPECT_EQ(kAverageSuffix, std::string("\x20\xA0\x74\x6C\x61\x67"));
}

struct PanelDrawTest : ::testing::Test {
  // True when the text stands at (x, y) in the colour on background 0, cell for cell.
  ::testing::AssertionResult Shows(const std::string& text, int x, int y, int colour) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Where char is signed, the byte A0 is negative; without the cast it would index far outside
      // the font.
      const auto& glyph = platform::kFont437[static_cast<std::uint8_t>(text[i])];
      for (int gy = 0; gy < platform::kGlyphHeight; ++gy) {
        for (int gx = 0; gx < platform::kGlyphWidth; ++gx) {
          // The top bit of a row byte is its leftmost pixel.
          bool ink = (glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx)) != 0;
          int px = x + static_cast<int>(i) * 8 + gx;
          // Background pixels are compared too, so remains of an older text under this one fail
          // the check.
          if (rig.screen.Pixel(px, y + gy) != (ink ? colour : 0)) {
            return ::testing::AssertionFailure() << "pixel " << px << "," << y + gy << " of '" << text << "'";
          }
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  // Scans the panel's columns, 480 to 639. The tests ask it for colour 252, which only the average
  // line uses, to tell whether that line was drawn.
  bool AnyPixel(int colour) const {
    for (int y = 0; y < 54; ++y) {
      for (int x = 480; x < 640; ++x) {
        if (rig.screen.Pixel(x, y) == colour) return true;
      }
    }
    return false;
  }
  Rig rig;
};

// With no triples there is nothing to divide by, so the third line is left out.
TEST_F(PanelDrawTest, StartOfGameShowsTwoLinesAndNoAverage) {
  DrawScorePanel(rig.game, rig.kit);
  EXPECT_TRUE(Shows(" 0 pont", 574, 0, 254));
  EXPECT_TRUE(Shows(" 0 l\xA0nc", 574, 20, 255));
  EXPECT_FALSE(AnyPixel(252));
}

TEST_F(PanelDrawTest, AverageTruncatesAndVanishesWithoutStaleText) {
  rig.game.score = 125;
  rig.game.chainCount = 4;
  DrawScorePanel(rig.game, rig.kit);
  EXPECT_TRUE(Shows(" 125 pont", 558, 0, 254));
  EXPECT_TRUE(Shows(" 4 l\xA0nc", 574, 20, 255));
  // 125 / 4 is 31.25, shown as 31.
  EXPECT_TRUE(Shows(" 31 \xA0tlag", 566, 40, 252));

  rig.game.score = 100;
  rig.game.chainCount = 3;
  DrawScorePanel(rig.game, rig.kit);
  EXPECT_TRUE(Shows(" 33 \xA0tlag", 566, 40, 252));
  EXPECT_TRUE(Shows(" 100 pont", 558, 0, 254));

  // A shorter number and a vanished average leave nothing behind: the strip is cleared.
  rig.game.score = 7;
  rig.game.chainCount = 0;
  DrawScorePanel(rig.game, rig.kit);
  EXPECT_TRUE(Shows(" 7 pont", 574, 0, 254));
  EXPECT_FALSE(AnyPixel(252));
  for (int y = 0; y < 14; ++y) {
    // " 125" began at x = 558 and " 7" begins at 574, so columns 558 to 573 would still show old
    // ink if the strip were not cleared.
    for (int x = 480; x < 574; ++x) EXPECT_EQ(rig.screen.Pixel(x, y), 0);
  }
}

TEST_F(PanelDrawTest, MostNegativeScoreOverMinusOneShowsItsTrueAverage) {
  // This quotient, 2147483648, does not fit in 32 bits: the division must be done in 64.
  rig.game.score = std::numeric_limits<std::int32_t>::min();
  rig.game.chainCount = -1;
  DrawScorePanel(rig.game, rig.kit);
  EXPECT_TRUE(Shows("-2147483648 pont", 502, 0, 254));
  EXPECT_TRUE(Shows("-1 l\xA0nc", 574, 20, 255));
  EXPECT_TRUE(Shows(" 2147483648 \xA0tlag", 502, 40, 252));
}

// The figures a front end shows beside the picture are the panel's own, drawn or not.
TEST_F(PanelDrawTest, ShownFiguresAreThePanelsLines) {
  std::vector<PanelFigures> told;
  rig.context.panelShown = [&told](const PanelFigures& figures) { told.push_back(figures); };
  struct Case {
    std::int32_t score;
    std::int16_t chainCount;
    std::optional<std::int64_t> average;
  };
  // The average is cut toward zero: -10 / 3 gives -3, where rounding down would give -4.
  const Case cases[] = {
      {0, 0, std::nullopt},
      {125, 4, 31},
      {100, 3, 33},
      {-10, 3, -3},
      {std::numeric_limits<std::int32_t>::min(), -1, 2147483648LL},
  };
  for (const Case& c : cases) {
    rig.game.score = c.score;
    rig.game.chainCount = c.chainCount;
    ShowScorePanel(rig.game, rig.context);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), (PanelFigures{c.score, c.chainCount, c.average})) << c.score << "/" << c.chainCount;
    EXPECT_EQ(AnyPixel(252), c.average.has_value()) << c.score << "/" << c.chainCount;
  }
  // One report for each call, no more.
  EXPECT_EQ(told.size(), std::size(cases));
}

// Play tells the front end at each new piece, after a landing's cascade has scored.
TEST_F(PanelDrawTest, PlayTellsTheFiguresAtEachNewPiece) {
  std::vector<PanelFigures> told;
  // Set before Play is built, since its constructor already reports the first piece.
  rig.context.panelShown = [&told](const PanelFigures& figures) { told.push_back(figures); };
  Play play(rig.game, rig.context);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (PanelFigures{0, 0, std::nullopt}));
  play.TakeKey("h");  // three equal gems: a vertical triple when it lands
  for (int i = 0; i < 18; ++i) play.TakeKey(input::kKeyDown);
  // The moves on the way down report nothing; only the landing adds a second entry.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].points, rig.game.score);
  EXPECT_GT(told[1].points, 0);
  EXPECT_EQ(told[1].triples, 1);
  // With one triple the average equals the whole score.
  EXPECT_EQ(told[1].average, std::int64_t{rig.game.score});
}

}  // namespace
}  // namespace korvane::game
