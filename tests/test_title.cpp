// The title screen: its discs, how a key ends it, and its palette steps.
#include <gtest/gtest.h>

#include "display/title.h"
#include "hosts/headless/headless_host.h"
#include "input/keys.h"

namespace korvane::display {
namespace {

using hosts::headless::HeadlessHost;
using hosts::headless::ScriptItem;
using hosts::headless::ScriptKey;
using hosts::headless::ScriptWait;

TEST(TitleTest, DiscTableRoundsHalvesToEven) {
  struct Row {
    int r, colour, radius;
  };
  const Row rows[] = {{126, 0, 189}, {125, 0, 188}, {124, 1, 186}, {123, 2, 184}, {122, 2, 183}, {121, 2, 182},
                      {7, 60, 10},   {5, 60, 8},    {3, 62, 4},    {2, 62, 3},    {1, 62, 2}};
  for (const Row& row : rows) {
    DiscStep disc = TitleDisc(row.r);
    EXPECT_EQ(disc.colour, row.colour) << row.r;
    EXPECT_EQ(disc.radius, row.radius) << row.r;
  }
  for (int r = 1; r <= 126; ++r) EXPECT_LT(TitleDisc(r).colour, 63);
}

struct TitleRig {
  explicit TitleRig(std::vector<ScriptItem> script) : host(std::move(script), 43200.0) {}
  platform::Screen screen;
  HeadlessHost host;
  platform::Kit kit{screen, host};
  PaletteBuffer buffer{};
};

TEST(TitleTest, KeyWaitingAtTheStartEndsItAfterTheFirstPairOfDiscs) {
  TitleRig rig({ScriptKey{input::kKeyEnter}, ScriptKey{input::kKeyLeft}});
  TitleScreen(rig.buffer, rig.kit, rig.host);
  EXPECT_EQ(rig.host.RetraceCount(), 2u);  // only the black palette load
  EXPECT_EQ(rig.screen.dac, platform::Palette{});
  EXPECT_EQ(rig.screen.Pixel(130, 130), 0);  // the second pair (colour 0 too) never came, nor colour 1
  EXPECT_EQ(rig.screen.Pixel(130 + 188, 130), 0);
  // The ending key is consumed: the next poll sees the key after it.
  EXPECT_EQ(rig.host.PollKey(), input::kKeyLeft);
}

TEST(TitleTest, FadeInEndsOnExactlyTheBluePaletteAndTextIsCutIntoTheDiscs) {
  // Two retraces for the black load, then 128 blend steps of two retraces each: the poll after
  // the last fade-in step comes at 258/60 s.
  TitleRig rig({ScriptWait{4.29}, ScriptKey{input::kKeyEnter}});
  TitleScreen(rig.buffer, rig.kit, rig.host);
  EXPECT_EQ(rig.host.RetraceCount(), 258u);
  for (int i = 0; i < 64; ++i) {
    auto at = static_cast<std::size_t>(3 * i);
    EXPECT_EQ(rig.screen.dac[at], 0);
    EXPECT_EQ(rig.screen.dac[at + 1], 0);
    EXPECT_EQ(rig.screen.dac[at + 2], i);
  }
  for (std::size_t at = 3 * 64; at < 768; ++at) EXPECT_EQ(rig.screen.dac[at], 0);
  EXPECT_EQ(rig.buffer, rig.screen.dac);      // the buffer keeps the blue palette
  EXPECT_EQ(rig.screen.Pixel(130, 145), 58);  // 15 px from the centre: the disc of r = 10, radius 15
  EXPECT_EQ(rig.screen.Pixel(0, 479), 0);
  // Every pixel is a disc colour 0..62 or a letter 193..255.
  int letters = 0;
  for (std::uint8_t p : rig.screen.pixels) {
    EXPECT_TRUE(p <= 62 || p >= 193);
    letters += p >= 193;
  }
  EXPECT_GT(letters, 100);
}

TEST(TitleTest, CyclingGoesOnUntilAKeyWithTwoRetracesAStep) {
  // Fade-in plus blue to red plus half of red to green.
  TitleRig rig({ScriptWait{(2 + 256 + 256 + 128) / 60.0 - 0.001}, ScriptKey{"x"}});
  TitleScreen(rig.buffer, rig.kit, rig.host);
  EXPECT_EQ(rig.host.RetraceCount(), 2u + 256 + 256 + 128);
  // Half way from red to green (step 127): entry 63 is about (32, 31, 0).
  EXPECT_NEAR(rig.screen.dac[3 * 63], 32, 1);
  EXPECT_NEAR(rig.screen.dac[3 * 63 + 1], 31, 1);
  EXPECT_EQ(rig.screen.dac[3 * 63 + 2], 0);
}

}  // namespace
}  // namespace korvane::display
