// Every fuzz target's seed corpus through the target's body, on every build; and a sweep of
// small reader cases no seed may miss.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.h"

namespace korvane::fuzz {
namespace {

// The targets korvane_fuzz_target registered, written out by the build.
constexpr Target kTargets[] = {
#include "fuzz_targets.inc"
};

class FuzzCorpusTest : public testing::TestWithParam<Target> {};

}  // namespace

// What ctest shows beside the name: the target's name, not its bytes.
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

namespace {

TEST_P(FuzzCorpusTest, EverySeedHoldsTheTargetsPromises) {
  const Target& target = GetParam();
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(target.corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    target.body(bytes.data(), bytes.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0) << "no seeds in " << target.corpus;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusTest, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& param) { return std::string(param.param.name); });

TEST(FuzzReadCasesTest, EveryCaseWithEveryKindOfReadStep) {
  // Each case byte, with one scripted read of each kind, over files of the sizes that matter.
  for (int bits = 0; bits < 256; ++bits) {
    for (int step : {0, 1, 7, 200, 220, 255}) {
      for (std::size_t size : {0u, 1u, 405u, 409u, 500u}) {
        std::vector<std::uint8_t> input{static_cast<std::uint8_t>(bits), 1, static_cast<std::uint8_t>(step)};
        input.resize(3 + size, 0x5A);
        ReadThroughSeam(input.data(), input.size());
      }
    }
  }
}

}  // namespace
}  // namespace korvane::fuzz
