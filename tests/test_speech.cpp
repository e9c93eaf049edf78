// Self-voicing through Speech Dispatcher: the real binary talks to a stand-in server on a
// Unix socket, which keeps every SSIP line it is told. Each of the game's lines comes as a
// SPEAK with a CANCEL before it; with no server the game plays on and says why once.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "save_helpers.h"

namespace {

// A Speech Dispatcher that answers as the real one does and keeps what it is told: commands
// as they come, and each message's text as "TEXT <line>".
class FakeDispatcher {
 public:
  explicit FakeDispatcher(const std::string& path) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ::unlink(path.c_str());
    bound_ =
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 4) == 0;
    if (bound_) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeDispatcher() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  bool Bound() const { return bound_; }
  // Once the client has gone.
  std::vector<std::string> Told() {
    if (thread_.joinable()) thread_.join();
    return told_;
  }

 private:
  void Serve() {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string pending;
    bool data = false;
    std::string text;
    std::array<char, 4096> bytes{};
    for (ssize_t got; (got = ::read(client, bytes.data(), bytes.size())) > 0;) {
      pending.append(bytes.data(), static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos; pending.erase(0, end + 2)) {
        const std::string line = pending.substr(0, end);
        std::string reply;
        if (data) {
          if (line == ".") {
            data = false;
            told_.push_back("TEXT " + text);
            text.clear();
            reply = "225-" + std::to_string(++messages_) + "\r\n225 OK MESSAGE QUEUED\r\n";
          } else {
            text += (text.empty() ? "" : "\n") + (line.starts_with("..") ? line.substr(1) : line);
          }
        } else {
          std::string upper = line;
          for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          told_.push_back(upper);
          if (upper == "SPEAK") {
            data = true;
            reply = "230 OK RECEIVING DATA\r\n";
          } else if (upper.starts_with("QUIT")) {
            reply = "231 HAPPY HACKING\r\n";
          } else if (upper.starts_with("CANCEL")) {
            reply = "210 OK CANCELED\r\n";
          } else if (upper.starts_with("SET SELF CLIENT_NAME")) {
            reply = "208 OK CLIENT NAME SET\r\n";
          } else if (upper.starts_with("SET SELF PRIORITY")) {
            reply = "202 OK PRIORITY SET\r\n";
          } else {
            reply = "200 OK\r\n";
          }
        }
        if (!reply.empty() && ::write(client, reply.data(), reply.size()) < 0) break;
      }
    }
    ::close(client);
  }

  int listener_ = -1;
  bool bound_ = false;
  std::thread thread_;
  std::vector<std::string> told_;
  int messages_ = 0;
};

struct Ran {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program with `environment` before it, standard output and error kept apart.
Ran Korvane(const std::string& environment, const std::string& arguments) {
  Ran run;
  const std::string command = environment + " " + KORVANE_BINARY + " " + arguments + " >out.txt 2>err.txt </dev/null";
  run.status = std::system(command.c_str());
  run.out = Slurp("out.txt");
  run.err = Slurp("err.txt");
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr const char* kGame = "--headless --seed 4 --keys 'Enter Left Down*3 c b h Down*17 l Esc'";

// Every line the game says goes to the server as one message, after a CANCEL of the line
// before, in the order of the --describe transcript of the same game.
TEST(SpeechTest, EachLineIsSpokenAfterACancelOfTheOneBefore) {
  korvane::testing::ScratchDirectory scratch;
  const std::string socket = (scratch.path() / "speechd.sock").string();
  FakeDispatcher server(socket);
  ASSERT_TRUE(server.Bound());
  const Ran spoken = Korvane("SPEECHD_ADDRESS=unix_socket:" + socket, std::string(kGame) + " --speak");
  ASSERT_EQ(spoken.status, 0) << spoken.err;
  EXPECT_EQ(spoken.out, "");  // speech alone prints nothing
  const std::vector<std::string> told = server.Told();
  const Ran described = Korvane("", std::string(kGame) + " --describe");
  ASSERT_EQ(described.status, 0);
  std::vector<std::string> said;
  for (std::size_t i = 0; i < told.size(); ++i) {
    if (!told[i].starts_with("TEXT ")) continue;
    said.push_back(told[i].substr(5));
    // SPEAK, the priority before it, and the cancel before that.
    ASSERT_GE(i, 3u);
    EXPECT_EQ(told[i - 1], "SPEAK");
    EXPECT_TRUE(told[i - 3].starts_with("CANCEL")) << told[i - 3];
  }
  EXPECT_EQ(said, Lines(described.out));
  EXPECT_GT(said.size(), 20u);
  EXPECT_EQ(said.front(), "Korvane. Press any key to start.");
}

// No server at the address: the game plays as without --speak and says why, once, on standard
// error and in the player's log.
TEST(SpeechTest, WithNoServerTheGamePlaysOnAndSaysWhyOnce) {
  korvane::testing::ScratchDirectory scratch;
  const std::string state = (scratch.path() / "state").string();
  const std::string environment =
      "XDG_STATE_HOME=" + state + " SPEECHD_ADDRESS=unix_socket:" + (scratch.path() / "none.sock").string();
  const Ran run = Korvane(environment, std::string(kGame) + " --speak --describe --screenshot spoken.png");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.err, "no speech"), 1u) << run.err;
  EXPECT_EQ(Count(Slurp(state + "/korvane/korvane.log"), "no speech"), 1u);
  const Ran silent = Korvane("", std::string(kGame) + " --describe --screenshot silent.png");
  EXPECT_EQ(run.out, silent.out);
  EXPECT_EQ(korvane::testing::ReadBytes("spoken.png"), korvane::testing::ReadBytes("silent.png"));
}

}  // namespace
