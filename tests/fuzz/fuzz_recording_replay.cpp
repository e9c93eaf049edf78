// Replays the recording fuzz corpus through both recording targets' bodies on every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/recording_target.h"

namespace {

// Each seed goes through both bodies from the same bytes, parsing first, so a seed kept for one
// target also exercises the other.
TEST(FuzzRecordingCorpusTest, EverySeedParsesRoundTripsAndPlaysOrIsRefused) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KORVANE_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Names the seed in any test failure reported while its bodies run.
    SCOPED_TRACE(entry.path().filename().string());
    korvane::fuzz::ParseRecordingChecked(bytes.data(), bytes.size());
    korvane::fuzz::PlayRecordingChecked(bytes.data(), bytes.size());
    ++seeds;
  }
  // Without this an empty corpus folder would pass unnoticed.
  EXPECT_GT(seeds, 0);
}

}  // namespace
