// Gems from the generator, and the clock behind the flash pauses.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "hosts/headless/headless_host.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace korvane::platform {

using hosts::headless::HeadlessHost;
namespace {

TEST(RandomGemTest, NeverLeavesOneToNEvenAtTheLargestFloatBelowOne) {
  const float largest = std::nextafter(1.0f, 0.0f);
  // The counter is an int so that it can pass 32767 and end the loop; a 16-bit counter could not
  // hold 32768. The narrowed copy below is what the generator's function takes.
  for (int n = 1; n <= 32767; ++n) {
    auto n16 = static_cast<std::int16_t>(n);
    ASSERT_EQ(GemFromUniform(largest, n16), n16) << n;
    ASSERT_EQ(GemFromUniform(0.0f, n16), 1) << n;
  }
}

TEST(RandomGemTest, NineValuesEquallyLikely) {
  Random random(12345);
  // Slots 1 to 9 take the gems. Slots 0 and 10 catch a result one too low or one too high, which
  // the checks after the loop then report.
  std::array<int, 11> counts{};
  const int draws = 90000;
  for (int i = 0; i < draws; ++i) {
    float u = random.NextFloat();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    ++counts[static_cast<std::size_t>(GemFromUniform(u, 9))];
  }
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[10], 0);
  for (int v = 1; v <= 9; ++v) {
    // Each gem expects 90000 / 9 = 10000 draws. Sigma is sqrt(90000 * 1/9 * 8/9), about 94, so 400
    // is a little over 4 of them.
    EXPECT_NEAR(counts[static_cast<std::size_t>(v)], draws / 9.0, 400) << v;  // about 4 sigma
  }
}

TEST(RandomGemTest, SameSeedSameGems) {
  Random a(7), b(7);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(RandomGem(a, 9), RandomGem(b, 9));
  // The seed counts hundredths of a second: 3661.25 * 100 = 366125.
  EXPECT_EQ(SeedFromTimeOfDay(3661.25), 366125u);
}

TEST(ClockTest, ElapsedSinceCrossesMidnight) {
  EXPECT_DOUBLE_EQ(ElapsedSince(100.0, 100.5), 0.5);
  // 0.1 s before midnight plus 0.2 s after it. Near 86400 a double is too coarse for an exact 0.3,
  // hence the tolerance.
  EXPECT_NEAR(ElapsedSince(86399.9, 0.2), 0.3, 1e-9);
  EXPECT_DOUBLE_EQ(ElapsedSince(5.0, 5.0), 0.0);
}

TEST(ClockTest, PauseEndsJustPastItsLengthEvenAcrossMidnight) {
  // The first start is midday, with no midnight near; the other three cross it during the 0.3 s,
  // such as 86399.75 + 0.3 = 86400.05.
  for (double start : {43200.0, 86399.9, 86399.99, 86399.75}) {
    HeadlessHost host({}, start);
    PauseFor(host, 0.3);
    EXPECT_GT(host.Elapsed(), 0.3) << start;
    EXPECT_LT(host.Elapsed(), 0.33) << start;
  }
  HeadlessHost host({}, 86399.9);
  PauseFor(host, 0.3);
  EXPECT_LT(host.TimeOfDay(), 1.0);  // the time of day started again from 0
}

}  // namespace
}  // namespace korvane::platform
