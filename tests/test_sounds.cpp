// The sound cues rendered headless through SDL's disk audio driver, read back from the file it
// writes: one cue for each step, a column tone that rises and moves right with the column, a
// click against the wall, a thud and rising chimes for a cascade; nothing with sounds off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "save_helpers.h"

namespace {

constexpr int kRate = 44100;

// One cue as the file holds it: its frames between two stretches of silence.
struct Heard {
  std::vector<std::int16_t> frames;  // left, right, ...
  double Seconds() const { return static_cast<double>(frames.size()) / 2.0 / kRate; }
  // The tone's frequency, from the first and last rising zero crossings of the louder channel.
  double Hertz() const {
    const std::size_t channel = Energy(1) > Energy(0) ? 1 : 0;
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = 2 + channel; i < frames.size(); i += 2) {
      if (frames[i - 2] < 0 && frames[i] >= 0) {
        if (crossings++ == 0) first = i / 2;
        last = i / 2;
      }
    }
    return crossings < 2 ? 0.0 : static_cast<double>(crossings - 1) * kRate / static_cast<double>(last - first);
  }
  double Energy(std::size_t channel) const {
    double sum = 0;
    for (std::size_t i = channel; i < frames.size(); i += 2) sum += static_cast<double>(frames[i]) * frames[i];
    return sum;
  }
  // 0 all left .. 1 all right.
  double Pan() const { return Energy(1) / (Energy(0) + Energy(1)); }
};

// The cues in a file of 16-bit stereo frames: runs of sound parted by 10 ms or more of silence.
std::vector<Heard> Cues(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::int16_t> samples;
  for (char bytes[2]; in.read(bytes, 2);) {
    samples.push_back(static_cast<std::int16_t>(
        static_cast<std::uint8_t>(bytes[0]) | (static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[1])) << 8)));
  }
  std::vector<Heard> cues;
  const std::size_t kParting = kRate / 100;
  std::size_t quiet = kParting;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    if (samples[i] == 0 && samples[i + 1] == 0) {
      ++quiet;
      continue;
    }
    if (quiet >= kParting) {
      cues.emplace_back();
    } else {
      cues.back().frames.insert(cues.back().frames.end(), 2 * quiet, 0);  // a silent moment inside the cue
    }
    cues.back().frames.push_back(samples[i]);
    cues.back().frames.push_back(samples[i + 1]);
    quiet = 0;
  }
  return cues;
}

int Korvane(const std::string& file, const std::string& arguments, const std::string& driver = "disk") {
  const std::string command = "SDL_AUDIODRIVER=" + driver + " SDL_DISKAUDIOFILE=" + file + " SDL_DISKAUDIODELAY=1 " +
                              KORVANE_BINARY + " --headless " + arguments + " >/dev/null 2>err.txt";
  return std::system(command.c_str());
}

// Two moves left and three right, nine more to the right edge and two against it, seventeen
// steps down and the landing: each step its cue, in order.
TEST(SoundsTest, EachStepHasItsCueAndTheColumnToneFollowsTheColumn) {
  korvane::testing::ScratchDirectory scratch;
  ASSERT_EQ(Korvane("moves.raw", "--seed 4 --sounds --keys 'Enter Left Left Right*3 Right*9 Right*2 Down*17 Down'"), 0);
  const std::vector<Heard> cues = Cues("moves.raw");
  const std::vector<int> columns = {9, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  ASSERT_EQ(cues.size(), columns.size() + 2 + 17 + 1);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    SCOPED_TRACE("column " + std::to_string(columns[i]));
    const double want = 220.0 * std::pow(2.0, (columns[i] - 1) / 12.0);
    EXPECT_NEAR(cues[i].Hertz(), want, want * 0.02);
    EXPECT_NEAR(cues[i].Pan(), std::pow(std::sin((columns[i] - 1) / 19.0 * M_PI / 2), 2), 0.02);
  }
  EXPECT_GT(cues[13].Pan(), cues[0].Pan());
  for (std::size_t i : {columns.size(), columns.size() + 1}) {  // the clicks: short and high
    EXPECT_LT(cues[i].Seconds(), 0.02);
    EXPECT_GT(cues[i].Hertz(), 1500.0);
  }
  const Heard& thud = cues.back();
  EXPECT_LT(thud.Hertz(), 100.0);
  EXPECT_NEAR(thud.Pan(), 0.5, 0.01);
}

// The recorded cascade lands once and scores two triples: a thud, then two chimes, the
// second higher.
TEST(SoundsTest, ACascadesChimesRise) {
  korvane::testing::ScratchDirectory scratch;
  const std::string recording = std::string(KORVANE_TEST_DATA) + "/describe-cascade.rec";
  ASSERT_EQ(Korvane("cascade.raw", "--sounds --volume 40 --replay " + recording), 0);
  const std::vector<Heard> cues = Cues("cascade.raw");
  std::size_t thud = 0;
  while (thud < cues.size() && cues[thud].Hertz() > 100.0) ++thud;
  ASSERT_LT(thud + 2, cues.size());
  const double first = cues[thud + 1].Hertz(), second = cues[thud + 2].Hertz();
  EXPECT_NEAR(first, 660.0, 660.0 * 0.02);
  EXPECT_NEAR(second / first, std::pow(2.0, 4.0 / 12.0), 0.02);
}

// With sounds off the audio device is never opened: the driver writes no file. The mute key
// silences the cues after it and brings them back.
TEST(SoundsTest, NothingIsWrittenWithSoundsOffAndTheMuteKeySilences) {
  korvane::testing::ScratchDirectory scratch;
  ASSERT_EQ(Korvane("off.raw", "--seed 4 --keys 'Enter Left Right Down*18'"), 0);
  EXPECT_FALSE(std::filesystem::exists("off.raw"));
  ASSERT_EQ(Korvane("muted.raw", "--seed 4 --sounds --keys 'Enter Left m Right Right m Left'"), 0);
  EXPECT_EQ(Cues("muted.raw").size(), 2u);
  // No audio at all: the game says why once and plays on to the same end.
  ASSERT_EQ(Korvane("none.raw", "--seed 4 --sounds --keys 'Enter Left Right Down*18' --screenshot none.png", "none"),
            0);
  std::ifstream err("err.txt");
  const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said.find("no sound: "), said.rfind("no sound: ")) << said;
  EXPECT_NE(said.find("no sound: "), std::string::npos) << said;
  ASSERT_EQ(Korvane("off.raw", "--seed 4 --keys 'Enter Left Right Down*18' --screenshot off.png"), 0);
  EXPECT_EQ(korvane::testing::ReadBytes("none.png"), korvane::testing::ReadBytes("off.png"));
}

}  // namespace
