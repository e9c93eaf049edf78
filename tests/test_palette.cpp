// The game palette and its entry operation.
#include <gtest/gtest.h>

#include "display/palette.h"
#include "platform/fatal.h"

namespace korvane::display {
namespace {

// Returns from the wait at once, so a palette load in these tests has no retrace to sit out.
struct NoRetrace final : platform::RetraceSource {
  void WaitRetrace() override {}
};

struct Entry {
  int index, red, green, blue;
};

TEST(PaletteTest, BuildGamePaletteRampsAndInterfaceColours) {
  platform::Screen screen;
  NoRetrace retrace;
  platform::Kit kit(screen, retrace);
  // Whatever the display holds outside the game's colours stays.
  for (std::size_t i = 0; i < screen.dac.size(); ++i) screen.dac[i] = static_cast<std::uint8_t>((i * 7) % 64);
  // Copied before the build, because BuildGamePalette also writes to screen.dac and the old bytes
  // would be gone.
  const platform::Palette before = screen.dac;
  PaletteBuffer buffer{};
  // 0xAA is 170, above the 0 to 63 seeded into the display, so a byte the build skipped cannot
  // pass for a real one.
  buffer.fill(0xAA);  // what the title screen left behind is overwritten
  BuildGamePalette(buffer, kit);

  // Ramps are pinned at their ends: 16 to 31 climbs from red 18 to 63, so a block shifted by one
  // index fails here.
  const Entry expected[] = {
      {16, 18, 0, 0},    {31, 63, 0, 0},   {32, 18, 18, 0},   {47, 63, 63, 0},  {48, 0, 18, 0},    {64, 0, 0, 18},
      {79, 0, 60, 63},   {80, 18, 0, 0},   {95, 63, 60, 0},   {96, 18, 18, 18}, {111, 63, 63, 63}, {112, 0, 18, 18},
      {127, 30, 63, 63}, {128, 18, 0, 18}, {143, 63, 30, 63}, {144, 0, 0, 0},   {159, 45, 45, 45}, {252, 15, 30, 0},
      {253, 60, 60, 50}, {254, 30, 15, 0}, {255, 24, 12, 0},
  };
  for (const Entry& e : expected) {
    auto at = static_cast<std::size_t>(3 * e.index);
    EXPECT_EQ(buffer[at], e.red) << e.index;
    EXPECT_EQ(buffer[at + 1], e.green) << e.index;
    EXPECT_EQ(buffer[at + 2], e.blue) << e.index;
  }
  // Colours beside the game's blocks keep the display's bytes: red of 160 is byte 480, seeded as
  // 3360 % 64 = 32.
  for (int k : {0, 15, 160, 200, 251}) {
    for (int c = 0; c < 3; ++c) {
      auto at = static_cast<std::size_t>(3 * k + c);
      EXPECT_EQ(buffer[at], before[at]) << k;
    }
  }
  EXPECT_EQ(screen.dac, buffer);  // loaded whole into the display
}

TEST(PaletteTest, DefaultPaletteKeepsColourZeroBlack) {
  platform::Screen screen;
  NoRetrace retrace;
  platform::Kit kit(screen, retrace);
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  PaletteBuffer buffer{};
  BuildGamePalette(buffer, kit);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(buffer[2], 0);
}

TEST(PaletteTest, SetPaletteEntryTouchesOnlyItsThreeBytes) {
  PaletteBuffer buffer{};
  buffer.fill(1);
  SetPaletteEntry(buffer, 255, 7, 8, 9);
  EXPECT_EQ(buffer[765], 7);
  EXPECT_EQ(buffer[766], 8);
  EXPECT_EQ(buffer[767], 9);
  // Entry 255 starts at byte 3 * 255 = 765, so the bytes below it must still hold the fill.
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 765, [](auto b) { return b == 1; }));
  SetPaletteEntry(buffer, 0, 4, 5, 6);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[2], 6);
  EXPECT_EQ(buffer[3], 1);
}

TEST(PaletteTest, OutOfRangeIsAnIllegalFunctionCallAndWritesNothing) {
  PaletteBuffer buffer{};
  // Each case breaks one field. Narrowed to a byte before the check, red 256 would become 0 and
  // pass, so the range test has to see the full int.
  for (Entry bad :
       {Entry{10, 256, 0, 0}, Entry{10, 0, -1, 0}, Entry{10, 0, 0, 300}, Entry{256, 0, 0, 0}, Entry{-1, 0, 0, 0}}) {
    try {
      SetPaletteEntry(buffer, bad.index, bad.red, bad.green, bad.blue);
      ADD_FAILURE() << "no error for entry " << bad.index;
    } catch (const platform::FatalError& error) {
      EXPECT_STREQ(error.what(), "Illegal function call");
    }
  }
  EXPECT_EQ(buffer, PaletteBuffer{});
}

}  // namespace
}  // namespace korvane::display
