// The settings through the real program: a game played with remapped keys is the game played
// with the defaults, byte for byte, and a bad or hostile file never stops it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that is missing or can't be opened gives an empty string, not an error. Two missing files
// would therefore compare equal, so a test must first pin down that one of them has content.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test works in a folder of its own, named after the process id and the test, so test
// processes running side by side don't share files. The home folder lies inside it, which keeps
// the settings and saves of whoever runs the tests out of play.
class SettingsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("korvane-settings-program-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "home");
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Folder(const std::string& name) {
    fs::create_directories(folder_ / name);
    return folder_ / name;
  }
  fs::path File(const std::string& name, const std::string& text) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // text is on disk before a later Run reads it.
    std::ofstream(folder_ / name, std::ios::binary) << text;
    return folder_ / name;
  }
  // Runs korvane with the arguments (already quoted for the shell); its exit code, with what
  // it wrote to standard error and standard output in stderr_.
  int Run(const std::string& arguments) {
    // KORVANE_BINARY has to be a string literal, as it is joined to its neighbours at compile
    // time. The empty XDG_CONFIG_HOME overrides the caller's value, so the settings are looked for
    // under HOME.
    const std::string command = "cd '" + folder_.string() + "' && HOME='" + (folder_ / "home").string() +
                                "' XDG_CONFIG_HOME= XDG_DATA_HOME='" + (folder_ / "home").string() +
                                "' " KORVANE_BINARY " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    // -1 can't be mistaken for an exit code, which lies in 0..255. output_ still holds the
    // previous run's text in this case.
    if (pipe == nullptr) return -1;
    output_.clear();
    // A line longer than 511 characters arrives in pieces, which the loop joins again. It reads to
    // the end of the output before pclose waits for the exit status.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output_ += buffer;
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }

  fs::path folder_;
  // Both output streams of the latest run, merged by 2>&1; a message from an earlier run can't
  // satisfy a later check.
  std::string output_;
};

// This script and kRemappedKeys match word for word, with the same repeat counts: Left*3 is a*3, h
// is KP7. The two Ups become KP8 and w, so both keys bound to cycle are used. A change to one
// script needs the same change in the other.
constexpr const char* kDefaultKeys =
    "Enter Left*3 Down*5 Up Up s Right*2 Down*18 h Down*20 Left*9 Down*20 F1 F2 Up Down*19 s Esc";
constexpr const char* kRemappedKeys =
    "Enter a*3 KP2*5 KP8 w KP5 d*2 KP2*18 KP7 KP2*20 a*9 KP2*20 KP1 KP3 KP8 KP2*19 KP5 Esc";
constexpr const char* kRemapping =
    "[keys]\n"
    "left = [\"a\"]\n"
    "right = [\"d\"]\n"
    "cycle = [\"KP8\", \"w\"]\n"
    "down = [\"KP2\"]\n"
    "save = [\"KP5\"]\n"
    "refill = [\"KP7\"]\n"
    "background = [\"KP1\"]\n"
    "gaps = [\"KP3\"]\n";

TEST_F(SettingsProgramTest, ARemappedGameIsTheDefaultGameAndReplaysWithTheDefaults) {
  const fs::path config = File("remap.toml", kRemapping);
  const fs::path plain = Folder("plain"), remapped = Folder("remapped"), replayed = Folder("replayed");
  ASSERT_EQ(Run("--headless --seed 11 --save-dir '" + plain.string() + "' --screenshot '" +
                (plain / "shot.png").string() + "' --keys '" + kDefaultKeys + "'"),
            0)
      << output_;
  // The seed must equal the first run's, or the two games would differ whatever the keys did.
  ASSERT_EQ(Run("--headless --seed 11 --config '" + config.string() + "' --save-dir '" + remapped.string() +
                "' --screenshot '" + (remapped / "shot.png").string() + "' --record '" +
                (remapped / "game.rec").string() + "' --keys '" + kRemappedKeys + "'"),
            0)
      << output_;
  EXPECT_EQ(output_, "");
  // Checked before the comparisons, because two absent saves would also be equal.
  ASSERT_EQ(Bytes(plain / "korvane.sav").size(), 409u);
  EXPECT_EQ(Bytes(remapped / "korvane.sav"), Bytes(plain / "korvane.sav"));
  EXPECT_EQ(Bytes(remapped / "shot.png"), Bytes(plain / "shot.png"));

  // The recording holds the keys the game took: replayed with no settings at all, and with the
  // remapping in force, it is the same game.
  for (const std::string& settings : {std::string(), " --config '" + config.string() + "'"}) {
    // Without this, the save from the first pass could pass for the second's. On the first pass
    // there is nothing to remove, which is no error.
    fs::remove(replayed / "korvane.sav");
    ASSERT_EQ(Run("--headless" + settings + " --save-dir '" + replayed.string() + "' --screenshot '" +
                  (replayed / "shot.png").string() + "' --replay '" + (remapped / "game.rec").string() + "'"),
              0)
        << output_;
    EXPECT_EQ(Bytes(replayed / "korvane.sav"), Bytes(plain / "korvane.sav")) << settings;
    EXPECT_EQ(Bytes(replayed / "shot.png"), Bytes(plain / "shot.png")) << settings;
  }
}

TEST_F(SettingsProgramTest, EscapeEndsTheGameWhateverTheFileSays) {
  std::string everything = "[keys]\n";
  for (const char* command :
       {"quit", "left", "right", "cycle", "down", "save", "load", "refill", "background", "gaps"}) {
    everything += std::string(command) + " = [\"Esc\", \"x\"]\n";
  }
  const fs::path config = File("one.toml", everything);
  const fs::path saves = Folder("saves");
  // Had Esc not ended the game, the s after it would save.
  EXPECT_EQ(Run("--headless --config '" + config.string() + "' --save-dir '" + saves.string() +
                "' --keys 'Enter Down Esc s'"),
            0);
  // In left = ["Esc", "x"] the ninth column is the opening quote of "Esc", hence 3:9.
  EXPECT_NE(output_.find("one.toml:3:9: Esc always quits the game; it cannot be bound to left"), std::string::npos)
      << output_;
  EXPECT_FALSE(fs::exists(saves / "korvane.sav"));
  // x went to quit, the command tested first: it ends the game too.
  EXPECT_EQ(Run("--headless --config '" + config.string() + "' --save-dir '" + saves.string() + "' --keys 'Enter x s'"),
            0);
  EXPECT_FALSE(fs::exists(saves / "korvane.sav"));
}

TEST_F(SettingsProgramTest, ABrokenFileIsReportedWithItsLineAndTheGamePlaysOn) {
  const fs::path broken = File("broken.toml", "[keys]\nleft = [\"a\"\n[options]\nscale = 0\n");
  const fs::path saves = Folder("saves");
  EXPECT_EQ(Run("--headless --config '" + broken.string() + "' --save-dir '" + saves.string() +
                "' --keys 'Enter a Down s Esc'"),
            0);
  EXPECT_NE(output_.find("korvane: " + broken.string() + ":3:1: Error while parsing array"), std::string::npos)
      << output_;
  EXPECT_NE(output_.find("the defaults hold"), std::string::npos) << output_;
  // The save exists only if the game started and took the s after the error was reported.
  EXPECT_EQ(Bytes(saves / "korvane.sav").size(), 409u);

  EXPECT_EQ(
      Run("--headless --config '" + folder_.string() + "' --save-dir '" + saves.string() + "' --keys 'Enter Esc'"), 0);
  EXPECT_NE(output_.find("is a folder, not a settings file"), std::string::npos) << output_;
}

TEST_F(SettingsProgramTest, WriteConfigWritesTheDefaultsOnceAndHelpNamesTheFile) {
  // SetUp creates only home, so --write-config has to make the folders below it.
  const fs::path usual = folder_ / "home" / ".config" / "korvane" / "korvane.toml";
  ASSERT_EQ(Run("--help"), 0);
  EXPECT_NE(output_.find("It reads its settings from " + usual.string() + "."), std::string::npos) << output_;

  ASSERT_EQ(Run("--write-config"), 0) << output_;
  EXPECT_EQ(output_, "korvane: wrote the default settings to " + usual.string() + "\n");
  const std::string written = Bytes(usual);
  EXPECT_NE(written.find("left = [\"Left\"]"), std::string::npos);

  // The extra line makes the file differ from the defaults, so a refused write and a forced one
  // leave different bytes.
  std::ofstream(usual, std::ios::app) << "# mine\n";
  EXPECT_EQ(Run("--write-config"), 1);
  EXPECT_NE(output_.find("exists already (--force replaces it)"), std::string::npos) << output_;
  EXPECT_EQ(Bytes(usual), written + "# mine\n");
  EXPECT_EQ(Run("--write-config --force"), 0);
  EXPECT_EQ(Bytes(usual), written);

  const fs::path named = folder_ / "named.toml";
  EXPECT_EQ(Run("--config '" + named.string() + "' --write-config"), 0);
  EXPECT_EQ(Bytes(named), written);
  // With nothing to write, --force is refused with 2, distinct from the 1 for a file that exists
  // already.
  EXPECT_EQ(Run("--force"), 2);
}

}  // namespace
