// The real binary end to end: exit codes, messages and golden screenshots.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/native/cli.h"
#include "hosts/headless/png_image.h"

namespace {

namespace fs = std::filesystem;

// Drives the built program through a shell and judges it by exit code, printed text and the
// screenshots it writes. Command lines go through popen, which gathers the output and the exit
// code into one result. Pictures are then compared with stored goldens, or with each other where
// two runs must agree. Scratch files go to a folder named after the process id, which several
// tests share, so their file names must not clash. One test calls the help text function directly,
// to read the wording for a system other than the one it runs on.
struct ProcessRun {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command line, standard error joined to standard output.
ProcessRun RunShell(const std::string& commandLine) {
  // The braces put the redirection on the whole command line, so a list such as "cd X && program"
  // has standard error caught from each part and not just the last. The shell needs the semicolon
  // before the closing brace.
  std::string command = "{ " + commandLine + "; } 2>&1";
  ProcessRun run;
  FILE* pipe = popen(command.c_str(), "r");
  // The exit code stays -1 here, which matches none of the codes the tests expect, so a shell that
  // could not start shows as a failure.
  if (pipe == nullptr) return run;
  // A line longer than 511 characters arrives in several pieces, which are joined again as they
  // are appended. Reading to the end before pclose also keeps the child from blocking on a full
  // pipe.
  std::array<char, 512> chunk{};
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) run.output += chunk.data();
  int status = pclose(pipe);
  // pclose returns a wait status, not an exit code: exit code 2 has to be unpacked with
  // WEXITSTATUS. If the shell process itself ended by a signal there is no exit code, and -1
  // stands for that.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The arguments are pasted in unquoted, so the shell splits and expands them: a value with spaces
// needs its own quotes.
ProcessRun RunKorvane(const std::string& arguments) { return RunShell(std::string(KORVANE_BINARY) + " " + arguments); }

fs::path TempDir() {
  // The process id keeps test processes running at the same time apart. Within one process each
  // call names the same folder, and makes it again if a test has removed it.
  fs::path dir = fs::temp_directory_path() / ("korvane-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Compares a screenshot with tests/data/NAME pixel for pixel. UPDATE_GOLDENS=1 rewrites the
// golden; a mismatch leaves the actual image and a diff (white where pixels differ) beside it.
void ExpectMatchesGolden(const fs::path& actual, const std::string& name) {
  fs::path golden = fs::path(KORVANE_TEST_DATA) / name;
  // In update mode nothing is compared: the golden is overwritten and the check passes, so the new
  // picture has to be looked at by eye.
  if (const char* update = std::getenv("UPDATE_GOLDENS"); update != nullptr && std::string(update) == "1") {
    fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
    return;
  }
  using korvane::hosts::headless::RgbImage;
  RgbImage want, got;
  // The golden is read first, then the actual image. A failed ASSERT leaves only this helper, not
  // the test that called it, so the caller's later lines still run.
  for (auto [path, image] : {std::pair{golden, &want}, std::pair{actual, &got}}) {
    const korvane::platform::FileResult read = korvane::hosts::headless::ReadPngRgb(path.string(), *image);
    ASSERT_TRUE(read) << path << ": " << read.cause;
  }
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  if (got.rgb == want.rgb) return;
  korvane::platform::IndexedFrame diff;
  diff.colours[1] = {255, 255, 255};
  std::size_t differing = 0;
  for (std::size_t i = 0; i < diff.indices.size(); ++i) {
    // Three bytes make a pixel, so pixel 10 is bytes 30, 31 and 32. One differing component is
    // enough to mark it.
    bool same = got.rgb[3 * i] == want.rgb[3 * i] && got.rgb[3 * i + 1] == want.rgb[3 * i + 1] &&
                got.rgb[3 * i + 2] == want.rgb[3 * i + 2];
    diff.indices[i] = same ? 0 : 1;
    differing += !same;
  }
  // Both files go to the working folder under the golden's full name, so landed.png gives
  // landed.png.actual.png and landed.png.diff.png.
  fs::path kept = fs::current_path() / (name + ".actual.png");
  fs::copy_file(actual, kept, fs::copy_options::overwrite_existing);
  korvane::hosts::headless::WriteIndexedPng((fs::current_path() / (name + ".diff.png")).string(), diff);
  ADD_FAILURE() << differing << " pixels differ from " << golden << "; see " << kept;
}

TEST(CliTest, FirstTwoPiecesLandSideBySide) {
  fs::path shot = TempDir() / "landed.png";
  // The fixed seed makes the pieces repeatable; without it the golden could not match from run to
  // run.
  ProcessRun run =
      RunKorvane("--headless --seed 1 --keys \"Enter Down*18 Right Down*17\" --screenshot " + shot.string());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectMatchesGolden(shot, "landed.png");
}

TEST(CliTest, TitleMidFade) {
  fs::path shot = TempDir() / "title.png";
  ProcessRun run = RunKorvane("--headless --keys Wait=5 --screenshot " + shot.string());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectMatchesGolden(shot, "title.png");
}

TEST(CliTest, EscapeEndsWithCodeZeroInTextMode) {
  fs::path shot = TempDir() / "escape.png";
  // A key still follows Esc in the script, and the run must end with code 0 all the same. The
  // screenshot option is given in its "=" form here, with a space elsewhere.
  ProcessRun run = RunKorvane("--headless --seed 3 --keys \"x Left Esc Down\" --screenshot=" + shot.string());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  korvane::hosts::headless::RgbImage image;
  const korvane::platform::FileResult read = korvane::hosts::headless::ReadPngRgb(shot.string(), image);
  ASSERT_TRUE(read) << read.cause;
  EXPECT_TRUE(std::all_of(image.rgb.begin(), image.rgb.end(), [](auto b) { return b == 0; }));  // empty text screen
}

TEST(CliTest, BadCommandLinesExitWithTwoAndNameTheCulprit) {
  struct Case {
    const char* arguments;
    const char* named;
  };
  // Numbers are chosen at or near the edge of what is allowed: scale 0 and 17 lie just outside 1
  // to 16, volume 101 just above 100, and seed 4294967296 one above the largest 32-bit value.
  const Case cases[] = {
      {"--headless --keys \"Enter Dwn\"", "'Dwn'"},
      {"--headless --keys Down*0", "'Down*0'"},
      {"--frobnicate", "'--frobnicate'"},
      {"--headless --seed -4", "'-4'"},
      {"--headless --seed 4294967296", "'4294967296'"},
      {"--headless --keys", "'--keys'"},
      {"--help=yes", "'--help'"},
      {"stray", "'stray'"},
      {"--scale 0", "bad scale '0' (1 to 16)"},
      {"--scale 17", "bad scale '17' (1 to 16)"},
      {"--icon x.png --icon-size 8", "bad icon size '8' (16 to 512)"},
      {"--headless --seed x", "bad seed 'x' (0 to 4294967295)"},
      {"--renderer fast", "'fast' (auto, gpu or surface)"},
      {"--stop-before-esc --headless", "--stop-before-esc needs --replay"},
      {"--headless --keys-file /nonexistent/keys.txt", "'/nonexistent/keys.txt'"},
      {"--headless --keys-file /dev/null --keys Esc", "--keys and --keys-file cannot be used together"},
      {"--headless --keys-file", "'--keys-file'"},
      {"--how-to-play --setup", "--how-to-play cannot be used with --replay or --setup"},
      {"--headless --how-to-play --replay x.rec", "--how-to-play cannot be used with --replay or --setup"},
      {"--headless --describe=terse", "bad description 'terse' (brief or full)"},
      {"--headless --describe full", "'full'"},  // the value only after '='
      {"--headless --volume 101", "bad volume '101' (0 to 100)"},
      {"--terminal --headless", "--terminal and --headless cannot be used together"},
      {"--terminal --scale 2", "need a window, not --headless or --terminal"},
  };
  for (const Case& c : cases) {
    ProcessRun run = RunKorvane(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.arguments;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << c.arguments << ": " << run.output;
    // Exactly one line end means the message stands alone, with no usage text or second complaint
    // around it.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  }
}

// A script far past what a Windows command line takes, one key a line with CRLF line ends,
// plays as the same keys given with --keys.
TEST(CliTest, AKeysFileLongerThanACommandLinePlaysAsItsKeys) {
  const fs::path dir = TempDir();
  std::string script = "Enter\r\n";
  // The test for 7 comes first, so i = 35, which 5 divides too, gives Left. The whole script comes
  // to 33957 bytes, only a little above the 32768 asserted below, so a noticeably smaller count
  // would trip that assertion.
  for (int i = 0; i < 6000; ++i) script += (i % 7 == 0 ? "Left\r\n" : i % 5 == 0 ? "Up\r\n" : "Down\r\n");
  script += "\tEsc\r\n";
  ASSERT_GT(script.size(), 32768u);
  std::ofstream(dir / "keys.txt", std::ios::binary) << script;
  std::string inline_;
  // Each CR, LF and tab turns into one space, so the words and their order stay the same and only
  // the white space between them differs.
  for (char ch : script) inline_ += ch == '\r' || ch == '\n' || ch == '\t' ? ' ' : ch;
  std::ofstream(dir / "keys-inline.txt", std::ios::binary) << inline_;
  const fs::path fromFile = dir / "from-file.png";
  const fs::path fromLine = dir / "from-line.png";
  ProcessRun file = RunKorvane("--headless --seed 9 --save-dir " + dir.string() + " --keys-file " +
                               (dir / "keys.txt").string() + " --screenshot " + fromFile.string());
  ASSERT_EQ(file.exitCode, 0) << file.output;
  // The shell fills in the file's content inside double quotes, so all the keys reach the program
  // as a single argument while the command string given to popen stays short.
  ProcessRun line = RunKorvane("--headless --seed 9 --save-dir " + dir.string() + " --keys \"$(cat " +
                               (dir / "keys-inline.txt").string() + ")\" --screenshot " + fromLine.string());
  ASSERT_EQ(line.exitCode, 0) << line.output;
  std::ifstream a(fromFile, std::ios::binary), b(fromLine, std::ios::binary);
  const std::string shotA{std::istreambuf_iterator<char>(a), {}}, shotB{std::istreambuf_iterator<char>(b), {}};
  // Two files that could not be opened would both read as empty and compare equal, so one is
  // checked for content first.
  EXPECT_FALSE(shotA.empty());
  EXPECT_EQ(shotA, shotB);
}

TEST(CliTest, AScreenshotPathThatCannotBeWrittenIsRefusedBeforePlay) {
  const std::string folder = ::testing::TempDir() + "korvane-shots-readonly";
  std::filesystem::create_directories(folder);
  // Without the write permission the folder can be entered and listed, but no file can be created
  // in it.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool root = ::geteuid() == 0;  // root writes into any folder
  struct Case {
    std::string path;
    const char* why;
  };
  std::vector<Case> cases = {{"/nonexistent-dir/shot.png", "does not exist"}, {::testing::TempDir(), "is a folder"}};
  // For root the write would succeed and the whole script would play, so this case is left out.
  if (!root) cases.push_back({folder + "/shot.png", "does not take new files"});
  for (const Case& c : cases) {
    // A long script: a refusal after play would take seconds, before play it is at once.
    ProcessRun run = RunKorvane("--headless --keys \"Enter Down*100000\" --screenshot " + c.path);
    EXPECT_EQ(run.exitCode, 2) << c.path;
    EXPECT_NE(run.output.find("'" + c.path + "'"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.why), std::string::npos) << run.output;
  }
  // The owner's rights are given back so that the folder can be cleaned up or used normally
  // afterwards.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  // A path that passes the check but fails when written is still a failure at the end: here
  // a file-size limit of one block stops the PNG part-way.
  const std::string shot = ::testing::TempDir() + "korvane-limited-shot.png";
  // The limit holds only for this shell and what it runs. With exec the program takes the shell's
  // place, so the status read is its own: death by a signal would give -1, not the 1 expected for
  // a failure after play, as against 2 for a refused command line.
  ProcessRun limited = RunShell("ulimit -f 1; exec " KORVANE_BINARY " --headless --keys Enter --screenshot " + shot);
  EXPECT_EQ(limited.exitCode, 1);
  EXPECT_NE(limited.output.find("cannot write the screenshot"), std::string::npos) << limited.output;
  std::filesystem::remove(shot);
}

// --how-to-play asked for by name: the card, then the game as without it once a key went on.
TEST(CliTest, HowToPlayShowsTheCardAndTheFirstKeyGoesOnPastIt) {
  const fs::path dir = TempDir();
  // The relative screenshot names land in this folder because of the cd, which also means the
  // program's path must be absolute. The fixed data folder keeps the result from depending on who
  // runs the test.
  const std::string in = "cd '" + dir.string() + "' && XDG_DATA_HOME=/home/player/.local/share ";
  ASSERT_EQ(RunShell(in + KORVANE_BINARY + " --headless --how-to-play --keys '' --screenshot card.png").exitCode, 0);
  ExpectMatchesGolden(dir / "card.png", "how-to-play.png");
  // The "x" is used up by the card, so what is left is the same key script and seed as the plain
  // run below.
  ASSERT_EQ(RunShell(in + KORVANE_BINARY +
                     " --headless --how-to-play --seed 3 --keys 'x Enter Left Down' --screenshot after.png")
                .exitCode,
            0);
  ASSERT_EQ(
      RunShell(in + KORVANE_BINARY + " --headless --seed 3 --keys 'Enter Left Down' --screenshot plain.png").exitCode,
      0);
  auto bytes = [](const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(bytes(dir / "after.png"), bytes(dir / "plain.png"));
  // This removes the folder shared through TempDir, so no test may count on files that another
  // left there.
  fs::remove_all(dir);
}

TEST(CliTest, HelpAndVersion) {
  ProcessRun help = RunKorvane("--help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"--headless", "--keys", "--seed", "--screenshot", "--version", "Wait=S",
                           "--renderer auto|gpu|surface\n", "-h, --help", "--stop-before-esc"}) {
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(RunKorvane("-h").output, help.output);
  // The save's place in the home folder is named as the data folder it is.
  const fs::path home = TempDir() / "home";
  // With XDG_DATA_HOME unset the program has to fall back on HOME, which points to a folder the
  // test never creates.
  ProcessRun homeHelp = RunShell("cd " + TempDir().string() + " && env -u XDG_DATA_HOME HOME=" + home.string() + " " +
                                 KORVANE_BINARY + " --help");
  EXPECT_NE(homeHelp.output.find(home.string() + "/.local/share/korvane/korvane.sav (the data folder)"),
            std::string::npos)
      << homeHelp.output;
  ProcessRun version = RunKorvane("--version");
  EXPECT_EQ(version.exitCode, 0);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // output begins with the name.
  EXPECT_EQ(version.output.rfind("korvane ", 0), 0u);
}

// Each system's help speaks its own words: the data folder, the log, how a game is stopped and
// which program a console runs; the other system's never. The program built here prints its
// own system's text.
TEST(CliTest, HelpSpeaksTheSystemsWords) {
  using korvane::app::System;
  struct Case {
    System system;
    std::vector<std::string> says;
    std::vector<std::string> never;
  };
  const std::vector<Case> cases = {
      {System::Posix,
       {"$XDG_DATA_HOME/korvane, else ~/.local/share/korvane)", "closing the window, SIGTERM, SIGINT or SIGHUP"},
       {"%APPDATA%", "%LOCALAPPDATA%", "Ctrl+C", "korvane.com"}},
      {System::Windows,
       {"else\n                      %APPDATA%\\Korvane)", "%LOCALAPPDATA%\\Korvane\\korvane.log",
        "0 after Esc, closing the window, Ctrl+C or Ctrl+Break;", "\"korvane\" runs korvane.com"},
       {"XDG", "SIGTERM", "SIGINT", "SIGHUP", "~/", ".local/share"}},
  };
  for (const Case& c : cases) {
    // The system is an argument, so the Windows wording can be checked on a POSIX build. The three
    // placeholder words contain none of the fragments in the "never" lists, so they cannot cause a
    // false match.
    const std::string help = korvane::app::HelpText("SAVE", "REASON", "SETTINGS", c.system);
    for (const std::string& word : c.says) EXPECT_NE(help.find(word), std::string::npos) << word << "\n" << help;
    for (const std::string& word : c.never) EXPECT_EQ(help.find(word), std::string::npos) << word << "\n" << help;
  }
  // The last check expects the program's own help to be the POSIX text, which holds only for such
  // a build; any other stops at compile time.
  static_assert(korvane::app::kThisSystem == System::Posix, "a native test build is a POSIX one");
  const ProcessRun help = RunKorvane("--help");
  EXPECT_NE(help.output.find("$XDG_DATA_HOME/korvane"), std::string::npos) << help.output;
}

}  // namespace
