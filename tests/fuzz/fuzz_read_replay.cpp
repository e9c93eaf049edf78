// Replays the reader fuzz corpus on every build, and a sweep of small cases no seed may miss.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_read_target.h"

namespace {

TEST(FuzzReadCorpusTest, EverySeedReadsAsPromised) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KORVANE_FUZZ_READ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    korvane::fuzz::ReadThroughSeam(bytes.data(), bytes.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}

TEST(FuzzReadCorpusTest, EveryCaseWithEveryKindOfReadStep) {
  // Each case byte, with one scripted read of each kind, over files of the sizes that matter.
  for (int bits = 0; bits < 256; ++bits) {
    for (int step : {0, 1, 7, 200, 220, 255}) {
      for (std::size_t size : {0u, 1u, 405u, 409u, 500u}) {
        std::vector<std::uint8_t> input{static_cast<std::uint8_t>(bits), 1, static_cast<std::uint8_t>(step)};
        input.resize(3 + size, 0x5A);
        korvane::fuzz::ReadThroughSeam(input.data(), input.size());
      }
    }
  }
}

}  // namespace
