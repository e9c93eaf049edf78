// The player's log file: where it lives, that it stays short, and that a desktop launch (no
// terminal on standard error) finds a failed load's cause in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/native/player_log.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path Fresh(const std::string& name) {
  fs::path dir = fs::path(::testing::TempDir()) / ("korvane-log-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(PlayerLogTest, ThePathFollowsXdgStateHomeThenTheHomeFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string path;
  };
  const Case cases[] = {
      {"/s", "/home/ana", "/s/korvane/korvane.log"},
      {nullptr, "/home/ana", "/home/ana/.local/state/korvane/korvane.log"},
      {"", "/home/ana", "/home/ana/.local/state/korvane/korvane.log"},
      {"relative", "/home/ana", "/home/ana/.local/state/korvane/korvane.log"},  // ignored, as the convention asks
      {nullptr, nullptr, ""},
      {nullptr, "not/absolute", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayerLogPath(c.xdg, c.home), c.path) << (c.xdg ? c.xdg : "-");
}

TEST(PlayerLogTest, LinesAreStampedOneAMessageAndOnlyTheLastAreKept) {
  const fs::path dir = Fresh("kept");
  const std::string path = (dir / "state" / "korvane" / "korvane.log").string();
  ASSERT_TRUE(AppendToPlayerLog(path, "korvane: Disk full (/x/korvane.sav: No space left on device)", 0));
  EXPECT_EQ(Slurp(path), "1970-01-01 00:00:00 UTC  korvane: Disk full (/x/korvane.sav: No space left on device)\n");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "state" / "korvane").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_TRUE(AppendToPlayerLog(path, "two\nlines", 60));
  EXPECT_NE(Slurp(path).find("1970-01-01 00:01:00 UTC  two lines\n"), std::string::npos);
  for (std::size_t i = 0; i < kPlayerLogLines + 50; ++i)
    ASSERT_TRUE(AppendToPlayerLog(path, "line " + std::to_string(i), 0));
  const std::string text = Slurp(path);
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), kPlayerLogLines);
  EXPECT_EQ(text.find("Disk full"), std::string::npos);
  EXPECT_NE(text.find("  line 349\n"), std::string::npos);
  EXPECT_NE(text.find("  line 50\n"), std::string::npos);
  EXPECT_EQ(text.find("  line 49\n"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(dir / "state" / "korvane")) {
    EXPECT_EQ(entry.path().filename(), "korvane.log");  // no temporary left behind
  }
  EXPECT_FALSE(AppendToPlayerLog("", "nowhere", 0));
}

// As a desktop starts it: standard error a file nobody reads. The failed load's message, with
// the path and the reason, is in the log; on a terminal (`script` gives one) the player reads
// it there, and nothing is logged.
TEST(PlayerLogTest, AFailedLoadFromADesktopLaunchIsInTheLog) {
  const fs::path dir = Fresh("desktop");
  const std::string command = "cd " + dir.string() + " && env -u XDG_STATE_HOME HOME=" + dir.string() +
                              " XDG_DATA_HOME=" + (dir / "data").string() +
                              " " KORVANE_BINARY " --headless --keys 'Enter l Esc' 2>" + (dir / "stderr.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string log = Slurp(dir / ".local/state/korvane/korvane.log");
  const std::string wanted = "korvane: File not found (" + (dir / "data/korvane/korvane.sav").string();
  EXPECT_NE(log.find(wanted), std::string::npos) << log;
  EXPECT_NE(Slurp(dir / "stderr.txt").find(wanted), std::string::npos);
  // XDG_STATE_HOME, when set, is where it goes.
  const std::string withState = "cd " + dir.string() + " && env XDG_STATE_HOME=" + (dir / "state").string() +
                                " HOME=" + dir.string() + " XDG_DATA_HOME=" + (dir / "data").string() +
                                " " KORVANE_BINARY " --headless --keys 'Enter l Esc' 2>/dev/null";
  ASSERT_EQ(std::system(withState.c_str()), 0);
  EXPECT_NE(Slurp(dir / "state/korvane/korvane.log").find(wanted), std::string::npos);
  const fs::path terminal = Fresh("terminal");
  const std::string onTerminal = "cd " + terminal.string() + " && env -u XDG_STATE_HOME HOME=" + terminal.string() +
                                 " XDG_DATA_HOME=" + (terminal / "data").string() +
                                 " script -qec \"" KORVANE_BINARY
                                 " --headless --keys 'Enter l Esc'\" /dev/null >/dev/null";
  ASSERT_EQ(std::system(onTerminal.c_str()), 0);
  EXPECT_FALSE(fs::exists(terminal / ".local/state/korvane/korvane.log"));
}

}  // namespace
}  // namespace korvane::app
