// The real binary as a process: signals end it as Escape does, a closed standard error does
// not kill it, and input too large for memory is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
            const std::optional<fs::path>& home = std::nullopt) {
  std::vector<std::string> argv = {KORVANE_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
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
  envPointers.reserve(environment.size() + 1);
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

// Whether the process has its stop handlers in place: SIGHUP, SIGINT and SIGTERM caught.
bool CatchesStopSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    const unsigned long long wanted = 1ull << (SIGHUP - 1) | 1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1);
    return (caught & wanted) == wanted;
  }
  return false;
}

// Waits until the program is ready for a stop signal: a signal before its handlers are in is
// the system's to handle, not the game's.
void WaitUntilReady(pid_t pid) {
  for (int i = 0; i < 20000 && !CatchesStopSignals(pid); ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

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
    // From just after the handlers are in to well into the game.
    WaitUntilReady(child.pid);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 170000)(random)));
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

// The script is read as the game goes, never expanded: a million keys play in 60 MB of
// address space (an expanded script ran out of memory there at once).
TEST(ProcessTest, AMillionScriptedKeysPlayInLittleMemory) {
  if (kSanitized) GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
  const std::string command = "ulimit -v 60000; " KORVANE_BINARY
                              " --headless --keys 'Enter Up*999999' 2>&1 >/dev/null & sleep 2; kill -TERM $!; wait $!";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_EQ(output, "");
}

}  // namespace

namespace {

// One run of the program, ended by a watchdog if it hangs: its exit code (-1 when the watchdog
// had to kill it) and what it wrote to standard error.
struct Ran {
  int code = -1;
  std::string errors;
  double seconds = 0;
};

Ran RunFor(const fs::path& folder, const std::vector<std::string>& arguments, double limitSeconds = 60,
           bool closeStandardError = false) {
  int pipeFds[2];
  EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const auto start = std::chrono::steady_clock::now();
  Child child;
  if (closeStandardError) {
    ::close(pipeFds[1]);
    pipeFds[1] = -1;
    // Started with descriptor 2 closed: posix_spawn closes it in the child.
    std::vector<std::string> argv = {KORVANE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    EXPECT_EQ(posix_spawn(&child.pid, KORVANE_BINARY, &actions, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  } else {
    child = Start(folder, arguments, pipeFds[1]);
    ::close(pipeFds[1]);
  }
  Ran ran;
  ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  for (;;) {
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
      ran.errors.append(buffer, static_cast<std::size_t>(n));
    const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (done == child.pid) {
      ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (ran.seconds > limitSeconds) {
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    ran.errors.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  return ran;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Closed, descriptor 2 would be the next file opened (the recording), and the messages would
// go into it. A load with no save says "File not found" on standard error.
TEST(HostileGroundTest, ClosedStandardErrorTakesNoFileOfTheGame) {
  Scratch scratch;
  const std::string keys = "Enter l x Down*18 s l x Left Left h Down*18 Esc";
  Ran recorded = RunFor(scratch.path,
                        {"--headless", "--seed", "7", "--keys", keys, "--record", (scratch.path / "game.rec").string(),
                         "--screenshot", (scratch.path / "recorded.png").string()},
                        60, true);
  ASSERT_EQ(recorded.code, 0);
  const std::string recording = FileText(scratch.path / "game.rec");
  EXPECT_EQ(recording.find("korvane:"), std::string::npos) << recording;
  EXPECT_TRUE(recording.ends_with("end\n"));
  fs::remove(scratch.path / "data" / "korvane" / "korvane.sav");
  Ran replayed = RunFor(scratch.path, {"--headless", "--replay", (scratch.path / "game.rec").string(), "--screenshot",
                                       (scratch.path / "replayed.png").string()});
  EXPECT_EQ(replayed.code, 0) << replayed.errors;
  EXPECT_EQ(FileText(scratch.path / "recorded.png"), FileText(scratch.path / "replayed.png"));
}

// A FIFO (or any file but a regular one) named for a screenshot, a recording or a replay is
// refused at once with exit 2: opening it would block until someone opened its other end.
TEST(HostileGroundTest, AFifoAtAnyPathIsRefusedAtOnce) {
  Scratch scratch;
  const fs::path fifo = scratch.path / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::vector<std::string>> cases = {
      {"--headless", "--keys", "Enter", "--screenshot", fifo.string()},
      {"--headless", "--keys", "Enter", "--record", fifo.string()},
      {"--headless", "--replay", fifo.string()},
      {"--headless", "--replay", "/dev/zero"},
      {"--headless", "--keys", "Enter", "--record", "/dev/null"},
  };
  for (const auto& arguments : cases) {
    Ran ran = RunFor(scratch.path, arguments, 20);
    EXPECT_EQ(ran.code, 2) << arguments.back() << ": " << ran.errors;
    EXPECT_NE(ran.errors.find("not a regular file"), std::string::npos) << ran.errors;
  }
}

// Tiny inputs that claim endless time: a recording whose first key comes on the last retrace
// there is, waits past a week. Refused naming the line or the token; what is within the cap
// passes at once rather than retrace by retrace.
TEST(HostileGroundTest, InputsThatClaimEndlessTimeAreRefusedOrFinishAtOnce) {
  Scratch scratch;
  {
    std::ofstream(scratch.path / "forever.rec") << "korvane-recording 1\nseed 1\nkey 18446744073709551615 Enter\nend\n";
  }
  Ran forever = RunFor(scratch.path, {"--headless", "--replay", (scratch.path / "forever.rec").string()}, 20);
  EXPECT_EQ(forever.code, 2);
  EXPECT_NE(forever.errors.find("line 3: the retrace 18446744073709551615 is past"), std::string::npos)
      << forever.errors;

  {
    std::ofstream(scratch.path / "week.rec")
        << "korvane-recording 1\nseed 1\nkey 36288000 Enter\nkey 36288000 Esc\nend\n";
  }
  Ran week = RunFor(scratch.path, {"--headless", "--replay", (scratch.path / "week.rec").string()}, 20);
  EXPECT_EQ(week.code, 0) << week.errors;

  std::string waits;
  for (int i = 0; i < 8; ++i) waits += "Wait=86400 ";
  Ran tooLong = RunFor(scratch.path, {"--headless", "--keys", waits + "Enter"}, 20);
  EXPECT_EQ(tooLong.code, 2);
  EXPECT_NE(tooLong.errors.find("waits pass a week of virtual time at 'Wait=86400'"), std::string::npos)
      << tooLong.errors;
  std::string sixDays;
  for (int i = 0; i < 6; ++i) sixDays += "Wait=86400 ";
  Ran waited = RunFor(scratch.path, {"--headless", "--keys", sixDays + "Enter " + sixDays.substr(0, 11) + "Esc"}, 20);
  EXPECT_EQ(waited.code, 0) << waited.errors;
}

// A recording that cannot be finished (here the file-size limit, as a full disk) fails the
// run with exit 1 and says how much was written.
TEST(HostileGroundTest, ARecordingThatFailsMidGameExitsOne) {
  Scratch scratch;
  std::string keys = "Enter";
  for (int i = 0; i < 200; ++i) keys += " Left Right";
  const std::string command =
      "cd '" + scratch.path.string() +
      "' && export HOME=\"$PWD\" XDG_DATA_HOME=\"$PWD/data\" && ulimit -f 1; exec " KORVANE_BINARY
      " --headless --seed 3 --record game.rec --keys '" +
      keys + "' 2>&1 >/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_NE(output.find("the recording 'game.rec' is incomplete: File too large; "), std::string::npos) << output;
  EXPECT_NE(output.find(" keys were written"), std::string::npos) << output;
}

}  // namespace

namespace {

// A killed replay leaves its scratch folder (saves and all) in the temporary folder: the
// next replay removes those whose replay is no longer running, and only those.
TEST(HostileGroundTest, TheNextReplayRemovesScratchFoldersOfKilledReplays) {
  Scratch scratch;
  const fs::path temporary = scratch.path / "tmp";
  fs::create_directory(temporary);
  const fs::path dead = temporary / "korvane-replay-AbC123";
  const fs::path alive = temporary / "korvane-replay-XyZ789";
  const fs::path older = temporary / "korvane-replay-Old000";  // no lock file: not known to be ours
  for (const fs::path& folder : {dead, alive, older}) {
    fs::create_directory(folder);
    std::ofstream(folder / "korvane.sav") << std::string(409, '\1');
  }
  std::ofstream(dead / ".running").put('\0');
  std::ofstream(alive / ".running").put('\0');
  const int held = ::open((alive / ".running").c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);  // a replay still running holds it
  { std::ofstream(scratch.path / "game.rec") << "korvane-recording 1\nseed 1\nkey 0 Enter\nkey 0 Esc\nend\n"; }
  ::setenv("TMPDIR", temporary.c_str(), 1);
  Ran ran = RunFor(scratch.path, {"--headless", "--replay", (scratch.path / "game.rec").string()});
  ::unsetenv("TMPDIR");
  ::close(held);
  EXPECT_EQ(ran.code, 0) << ran.errors;
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive / "korvane.sav"));
  EXPECT_TRUE(fs::exists(older / "korvane.sav"));
  // And the replay's own folder is gone with it.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(temporary)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"korvane-replay-Old000", "korvane-replay-XyZ789"}));
}

}  // namespace
