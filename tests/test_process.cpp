// The real binary as a process: signals end it as Escape does, a closed standard error does
// not kill it, and input too large for memory is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Child {
  pid_t pid = -1;
  int Wait() const {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Starts korvane with the arguments in the folder; standard error goes to stderrFd (or is
// left as it is when -1), standard output to /dev/null.
Child Start(const fs::path& folder, const std::vector<std::string>& arguments, int stderrFd = -1,
            std::optional<fs::path> home = std::nullopt) {
  std::vector<std::string> argv = {KORVANE_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // The player's data folder is the scratch folder's: a test never writes into a real home.
  // A home of the test's own, without XDG_DATA_HOME, when one is given.
  std::vector<std::string> environment = {"HOME=" + home.value_or(folder).string()};
  if (!home) environment.push_back("XDG_DATA_HOME=" + (folder / "data").string());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_DATA_HOME=")) environment.emplace_back(entry);
  }
  std::vector<char*> envPointers;
  for (std::string& e : environment) envPointers.push_back(e.data());
  envPointers.push_back(nullptr);
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, KORVANE_BINARY, &actions, nullptr, pointers.data(), envPointers.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

struct Scratch {
  Scratch() {
    static int counter = 0;
    path =
        fs::temp_directory_path() / ("korvane-process-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(path);
  }
  ~Scratch() { fs::remove_all(path); }
  fs::path path;
};

std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("korvane.sav.tmp", 0) == 0) found.push_back(name);
  }
  return found;
}

TEST(ProcessTest, StopSignalsEndTheGameAsEscapeDoesFromAnyWaitAndNeverTearASave) {
  // A long game of saves, landings and cascades; the save goes to this folder's korvane.sav.
  std::string keys = "Enter";
  for (int i = 0; i < 4000; ++i) keys += " s Down*18 h Left s Right*2 Up S";
  std::mt19937 random(20261223);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int ended = 0;
  for (int round = 0; round < 30; ++round) {
    Scratch scratch;
    { std::ofstream(scratch.path / "korvane.sav", std::ios::binary) << std::string(409, '\0'); }
    const int signal = signals[round % 3];
    Child child = Start(scratch.path, {"--headless", "--seed", std::to_string(round), "--keys", keys});
    // From just after start-up (a signal while the program is still being loaded is the
    // system's to handle) to well into the game.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(30000, 200000)(random)));
    ::kill(child.pid, signal);
    const int code = child.Wait();
    EXPECT_EQ(code, 0) << "signal " << signal << " in round " << round;
    EXPECT_EQ(fs::file_size(scratch.path / "korvane.sav"), 409u) << "round " << round;
    EXPECT_EQ(Temporaries(scratch.path), std::vector<std::string>{}) << "round " << round;
    ++ended;
  }
  EXPECT_EQ(ended, 30);
}

TEST(ProcessTest, StartedFromTheRootFolderAsADesktopDoesTheGameSavesInTheDataFolderAndLoadsIt) {
  Scratch home;
  const fs::path data = home.path / ".local/share/korvane";
  Child saving = Start(
      "/",
      {"--headless", "--seed", "5", "--keys", "Enter Down*18 s", "--screenshot", (home.path / "saved.png").string()},
      -1, home.path);
  EXPECT_EQ(saving.Wait(), 0);
  ASSERT_TRUE(fs::exists(data / "korvane.sav"));
  EXPECT_EQ(fs::file_size(data / "korvane.sav"), 409u);
  EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists("/korvane.sav"));
  // Another seed: the loaded game replaces what it dealt, so the screens are the same.
  Child loading = Start(
      "/", {"--headless", "--seed", "6", "--keys", "Enter l", "--screenshot", (home.path / "loaded.png").string()}, -1,
      home.path);
  EXPECT_EQ(loading.Wait(), 0);
  std::ifstream a(home.path / "saved.png", std::ios::binary), b(home.path / "loaded.png", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(a)), {}), loaded((std::istreambuf_iterator<char>(b)), {});
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(saved, loaded);
}

TEST(ProcessTest, AStandardErrorNobodyReadsDoesNotKillTheGame) {
  Scratch scratch;
  fs::create_directory(scratch.path / "korvane.sav");  // every save fails and says so on stderr
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);  // nobody reads: a write gives EPIPE
  Child child = Start(scratch.path, {"--headless", "--keys", "Enter s x s x Left Esc"}, pipeFds[1]);
  ::close(pipeFds[1]);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(ProcessTest, AKeyScriptPastTheCapIsRefusedNamingTheToken) {
  Scratch scratch;
  std::string keys = "Enter";
  for (int i = 0; i < 20; ++i) keys += " Up*999999";
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  Child child = Start(scratch.path, {"--headless", "--keys", keys}, pipeFds[1]);
  ::close(pipeFds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  EXPECT_EQ(child.Wait(), 2);
  EXPECT_NE(output.find("passes 1000000 keys at 'Up*999999'"), std::string::npos) << output;
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(ProcessTest, RunningOutOfMemoryEndsWithAMessageNotAnAbort) {
  if (kSanitized) GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
  // 60 MB of address space: enough to start, not for a million scripted keys.
  const std::string command =
      "ulimit -v 60000; exec " KORVANE_BINARY " --headless --keys 'Enter Up*999999' 2>&1 >/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(output, "korvane: out of memory\n");
}

}  // namespace
