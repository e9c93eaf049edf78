// The short soak: ten thousand random keys with every invariant checked after each.
#include <gtest/gtest.h>

#include "save_helpers.h"
#include "soak/soak.h"

namespace {

TEST(SoakTest, TenThousandRandomKeysKeepEveryInvariant) {
  korvane::testing::ScratchDirectory dir;
  for (std::uint32_t seed : {1u, 20261223u}) {
    korvane::soak::SoakReport report = korvane::soak::RunSoak(seed, 10000);
    ASSERT_TRUE(report.ok) << report.failure;
    EXPECT_GT(report.landings, 100);
    EXPECT_GT(report.cascades, 5);
    EXPECT_GT(report.saves, 50);
    EXPECT_GT(report.loads, 50);
  }
}

// A load before any save shows "File not found" and waits for a key: for many seeds that
// comes early, and the soak must take the prompt's key and go on, whatever the seed.
TEST(SoakTest, EverySeedPassesAPromptBeforeTheFirstSave) {
  korvane::testing::ScratchDirectory dir;
  for (std::uint32_t seed = 2; seed < 12; ++seed) {
    korvane::soak::SoakReport report = korvane::soak::RunSoak(seed, 1500);
    EXPECT_TRUE(report.ok) << report.failure;
    EXPECT_EQ(report.keys, 1500) << "seed " << seed;
  }
}

}  // namespace
