// The terminal front end: the bytes a terminal sends for each key, the host's queue and end,
// and a whole game played through a pseudo-terminal against the same game played headless.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_host.h"
#include "hosts/terminal/terminal_keys.h"
#include "input/keys.h"
#include "save_helpers.h"

namespace korvane::hosts::terminal {

using namespace platform;  // the screen, the clocks and the host contract of platform/
using namespace input;     // the keys, bindings and queue of input/
namespace {

std::vector<std::string> Names(const std::vector<TerminalKey>& keys) {
  std::vector<std::string> names;
  names.reserve(keys.size());
  for (const TerminalKey& key : keys) names.push_back(key.name);
  return names;
}

// What xterm, the Linux console and rxvt send, each key in one write as a terminal sends it.
TEST(TerminalKeysTest, EachTerminalsSequencesGiveTheKeysOfTheTable) {
  struct Case {
    const char* bytes;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"Up", "Down", "Right", "Left"}},
      {"\x1bOA\x1bOD", {"Up", "Left"}},  // application cursor mode
      {"\x1bOP\x1bOQ\x1b[11~\x1b[12~\x1b[[A\x1b[[B", {"F1", "F2", "F1", "F2", "F1", "F2"}},
      {"\x1b[15~\x1b[24~\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[H\x1b[4~",
       {"F5", "F12", "Ins", "Del", "PgUp", "PgDn", "Home", "End"}},
      {"\x1b[1;5D\x1b[1;2P\x1b[1;3C", {"Ctrl+Left", "Shift+F1", "Alt+Right"}},
      {"sSlLhH c", {"s", "S", "l", "L", "h", "H", "Space", "c"}},
      {"\r\n\t\x7f", {"Enter", "Enter", "Tab", "Backspace"}},
      {"\x1bh", {"Alt+h"}},  // the meta key
      {"\x1b\x1b[A", {"Esc", "Up"}},
      {"\x01\xc3\xa1\x1b[99~\x1b[1;5Z", {}},  // no key of the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes + 1);
    TerminalKeyDecoder decoder;
    EXPECT_EQ(Names(decoder.Feed(c.bytes)), c.names);
    EXPECT_FALSE(decoder.Holding());
  }
  TerminalKeyDecoder decoder;
  const std::vector<TerminalKey> keys = decoder.Feed("\x1b[D\x1bOP");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key, kKeyLeft);
  EXPECT_EQ(keys[1].key, kKeyF1);
}

// Esc alone is held until the terminal sends no more; a sequence cut between two reads is
// finished by the second.
TEST(TerminalKeysTest, ALoneEscWaitsForIdleAndASplitSequenceForItsRest) {
  TerminalKeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b").empty());
  EXPECT_TRUE(decoder.Holding());
  EXPECT_EQ(Names(decoder.Feed("[")), std::vector<std::string>{});
  EXPECT_EQ(Names(decoder.Feed("1;5")), std::vector<std::string>{});
  EXPECT_EQ(Names(decoder.Feed("C")), std::vector<std::string>{"Ctrl+Right"});
  EXPECT_TRUE(decoder.Feed("\x1b").empty());
  EXPECT_EQ(Names(decoder.Idle()), std::vector<std::string>{"Esc"});
  EXPECT_TRUE(decoder.Feed("\x1b[").empty());
  EXPECT_EQ(Names(decoder.Idle()), (std::vector<std::string>{"Esc", "["}));  // Esc, then [ typed
  EXPECT_FALSE(decoder.Holding());
}

// However the terminal's bytes are cut between reads, the same keys come out: each of a few
// thousand random byte strings, rich in Esc, '[' , 'O', digits and ';', fed whole and fed one
// byte at a time.
TEST(TerminalKeysTest, KeysDoNotDependOnHowTheBytesAreCut) {
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  };
  const std::string alphabet = "\x1b\x1b\x1b[[[OO0123456789;;~ABCDPQHF~hsl\r\x7f\x01\xc3";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const std::uint32_t length = next() % 24;
    for (std::uint32_t i = 0; i < length; ++i) bytes += alphabet[next() % alphabet.size()];
    TerminalKeyDecoder whole, piecewise;
    std::vector<TerminalKey> once = whole.Feed(bytes), apart;
    for (const TerminalKey& key : whole.Idle()) once.push_back(key);
    for (char c : bytes) {
      for (const TerminalKey& key : piecewise.Feed(std::string(1, c))) apart.push_back(key);
    }
    for (const TerminalKey& key : piecewise.Idle()) apart.push_back(key);
    ASSERT_EQ(Names(apart), Names(once)) << ::testing::PrintToString(bytes);
    EXPECT_FALSE(piecewise.Holding());
  }
}

// The host over a pipe: keys through the player's bindings into the 15-key queue, the flush
// throws them away, the lines wait for the next wait, and the end of the input ends the game.
TEST(TerminalHostTest, KeysQueueThroughTheBindingsAndTheEndOfTheInputQuits) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  Bindings bindings = Bindings::Defaults();
  ASSERT_EQ(bindings.BindKey(*CommandByName("left"), "a"), BindOutcome::Bound);
  {
    TerminalHost host(in[0], out[1], bindings);
    ASSERT_EQ(::write(in[1], "a\x1b[B", 4), 4);
    host.WaitForKey();
    EXPECT_EQ(host.PollKey(), kKeyLeft);
    EXPECT_EQ(host.PollKey(), kKeyDown);
    EXPECT_EQ(host.PollKey(), "");
    ASSERT_EQ(::write(in[1], std::string(20, 'x').c_str(), 20), 20);
    host.Say("row 7");
    host.FlushKeys();  // the line is written after the keys are gone
    char line[16] = {};
    ASSERT_EQ(::read(out[0], line, sizeof line), 6);
    EXPECT_EQ(std::string(line), "row 7\n");
    EXPECT_EQ(host.PollKey(), "");
    ASSERT_EQ(::write(in[1], "\x1b", 1), 1);
    host.WaitForKey();  // the Esc comes once the terminal has been quiet a moment
    EXPECT_EQ(host.PollKey(), kKeyEscape);
    ::close(in[1]);
    EXPECT_THROW(host.WaitForKey(), QuitRequested);
  }
  ::close(in[0]);
  ::close(out[0]);
  ::close(out[1]);
}

// A child on a pseudo-terminal, and what it has printed.
class Pty {
 public:
  explicit Pty(const std::vector<std::string>& args) {
    pid_ = ::forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      std::vector<char*> argv;
      argv.reserve(args.size() + 1);
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Pty() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until the output holds `lines` line ends, or gives up after a long while.
  bool WaitForLines(std::size_t lines) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count() < lines) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd watched{fd_, POLLIN, 0};
      if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) return false;
      char bytes[4096];
      const ssize_t got = ::read(fd_, bytes, sizeof bytes);
      if (got <= 0) return Count() >= lines;
      output_.append(bytes, static_cast<std::size_t>(got));
    }
    return true;
  }
  int Exit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Output() const { return output_; }

 private:
  std::size_t Count() const {
    std::size_t n = 0;
    for (char c : output_) n += c == '\n' ? 1 : 0;
    return n;
  }
  int fd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
};

// A game typed into `korvane --terminal` as a terminal sends it: one key at a time, each once
// the game's line for the last one is there. It saves the same korvane.sav as the same keys
// played headless, and its recording replays headless to the same screenshot.
TEST(TerminalGameTest, APtyGamePlaysToTheSameSaveAndReplaysToTheSameScreen) {
  namespace fs = std::filesystem;
  korvane::testing::ScratchDirectory scratch;
  fs::create_directories("terminal");
  fs::create_directories("headless");
  struct Key {
    std::string bytes, name;
  };
  std::vector<Key> keys = {{"\r", "Enter"},    {"\x1b[D", "Left"}, {"\x1bOA", "Up"}, {"\x1bOP", "F1"},
                           {"\x1b[12~", "F2"}, {"c", "c"},         {"b", "b"},       {"\x1b[C", "Right"}};
  for (int i = 0; i < 18; ++i) keys.push_back({"\x1b[B", "Down"});
  for (int i = 0; i < 18; ++i) keys.push_back({"\x1bOB", "Down"});
  keys.push_back({"h", "h"});
  keys.push_back({"s", "s"});
  std::string script;
  for (const Key& key : keys) script += key.name + " ";
  {
    Pty pty({KORVANE_BINARY, "--terminal", "--seed", "7", "--save-dir", "terminal", "--record", "game.rec"});
    ASSERT_TRUE(pty.Started());
    ASSERT_TRUE(pty.WaitForLines(1)) << pty.Output();  // the title
    EXPECT_NE(pty.Output().find("Korvane. Press any key to start."), std::string::npos);
    std::size_t lines = 1;
    for (const Key& key : keys) {
      pty.Type(key.bytes);
      ASSERT_TRUE(pty.WaitForLines(++lines)) << key.name << "\n" << pty.Output();
    }
    pty.Type("\x1b");
    ASSERT_TRUE(pty.WaitForLines(++lines)) << pty.Output();
    EXPECT_NE(pty.Output().find("Game ended."), std::string::npos) << pty.Output();
    EXPECT_NE(pty.Output().find("Saved."), std::string::npos) << pty.Output();
    EXPECT_EQ(pty.Exit(), 0);
  }
  const std::string korvane = std::string(KORVANE_BINARY) + " --headless --seed 7 ";
  ASSERT_EQ(std::system((korvane + "--save-dir headless --keys '" + script + "' --screenshot played.png").c_str()), 0);
  EXPECT_EQ(korvane::testing::ReadBytes("terminal/korvane.sav"), korvane::testing::ReadBytes("headless/korvane.sav"));
  ASSERT_EQ(std::system((std::string(KORVANE_BINARY) + " --headless --replay game.rec --stop-before-esc --screenshot "
                                                       "replayed.png")
                            .c_str()),
            0);
  EXPECT_EQ(korvane::testing::ReadBytes("replayed.png"), korvane::testing::ReadBytes("played.png"));
  EXPECT_GT(korvane::testing::ReadBytes("played.png").size(), 1000u);
}

}  // namespace
}  // namespace korvane::hosts::terminal
