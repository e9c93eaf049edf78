// The terminal host.
#include "hosts/terminal/terminal_host.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "platform/clock.h"
#include "platform/stop_signal.h"

namespace korvane::hosts::terminal {

using namespace platform;  // the screen, the clocks and the host contract of platform/
using namespace input;     // the keys, bindings and queue of input/

namespace {

using Clock = std::chrono::steady_clock;

// Without the stop signal's descriptor a wait wakes this often to look for a stop.
constexpr int kStopLookMs = 500;

const Clock::time_point kOrigin = Clock::now();

}  // namespace

struct TerminalHost::SavedMode {
  termios mode;
};

TerminalHost::TerminalHost(int input, int output, const Bindings& bindings) : input_(input), output_(output) {
  edge_.SetBindings(bindings);
  termios mode{};
  if (::isatty(input_) == 1 && ::tcgetattr(input_, &mode) == 0) {
    saved_ = std::make_unique<SavedMode>(SavedMode{mode});
    // Each key as it is typed, not echoed; Ctrl+C and Ctrl+\ keep their signals, which end
    // the game as Escape does. Output is left as it was, so a line ends as the terminal likes.
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    mode.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | ISTRIP));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::tcsetattr(input_, TCSANOW, &mode);
  }
  retraces_ = RetraceClock(Now());
}

TerminalHost::~TerminalHost() {
  WriteLines();
  if (saved_) ::tcsetattr(input_, TCSANOW, &saved_->mode);
}

double TerminalHost::Now() const { return std::chrono::duration<double>(Clock::now() - kOrigin).count(); }

void TerminalHost::ThrowIfQuit() const {
  if (StopRequested()) throw QuitRequested{};
}

void TerminalHost::Say(std::string_view line) {
  lines_ += line;
  lines_ += '\n';
}

// A line that cannot be written (the terminal has gone) is dropped; the game notices the end
// of the input.
void TerminalHost::WriteLines() {
  std::string_view left = lines_;
  while (!left.empty()) {
    const ssize_t wrote = ::write(output_, left.data(), left.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    left.remove_prefix(static_cast<std::size_t>(wrote));
  }
  lines_.clear();
}

// The edge applies the bindings and every other rule of the keys.
void TerminalHost::Queue(const TerminalKey& key) { edge_.Key(key.name, key.key); }

void TerminalHost::Read(int timeoutMs) {
  if (ended_) return;
  const int stop = StopSignalFd();
  std::array<pollfd, 2> watched{{{input_, POLLIN, 0}, {stop, POLLIN, 0}}};
  const nfds_t count = stop >= 0 ? 2 : 1;
  if (stop < 0 && (timeoutMs < 0 || timeoutMs > kStopLookMs)) timeoutMs = kStopLookMs;
  const int ready = ::poll(watched.data(), count, timeoutMs);
  if (ready <= 0) {
    // Nothing came for a moment: a held Esc is the Esc key.
    if (ready == 0 && decoder_.Holding() && HeldWaitMs() == 0) {
      for (const TerminalKey& key : decoder_.Idle()) Queue(key);
    }
    return;
  }
  if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
  std::array<char, 256> bytes{};
  const ssize_t got = ::read(input_, bytes.data(), bytes.size());
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    ended_ = true;  // the terminal has gone
    for (const TerminalKey& key : decoder_.Idle()) Queue(key);
    return;
  }
  const bool held = decoder_.Holding();
  const std::vector<TerminalKey> keys = decoder_.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
  for (const TerminalKey& key : keys) Queue(key);
  // A sequence begun in these bytes waits from now (what was held before has ended if keys came).
  if (decoder_.Holding() && (!held || !keys.empty())) heldSince_ = Now();
}

int TerminalHost::HeldWaitMs() const {
  const double left = heldSince_ + kEscapeWaitMs / 1000.0 - Now();
  return left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000.0));
}

std::string TerminalHost::PollKey() {
  ThrowIfQuit();
  WriteLines();
  Read(0);
  if (keys_.Empty() && ended_) throw QuitRequested{};
  return keys_.Pop();
}

void TerminalHost::FlushKeys() {
  ThrowIfQuit();
  Read(0);
  keys_.Flush();
  WriteLines();
}

void TerminalHost::WaitForKey() {
  WriteLines();
  for (;;) {
    ThrowIfQuit();
    if (!keys_.Empty()) return;
    if (ended_) throw QuitRequested{};
    Read(decoder_.Holding() ? HeldWaitMs() : -1);
  }
}

void TerminalHost::WaitRetrace() {
  ThrowIfQuit();
  const RetraceClock::Retrace retrace = retraces_.Next(Now());
  if (retrace.wait > 0) Sleep(retrace.wait);
}

double TerminalHost::TimeOfDay() { return TimeOfDayNow(); }

// Sleeps on the stop signal's descriptor, so a stop ends the sleep at once.
void TerminalHost::Sleep(double seconds) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    ThrowIfQuit();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd stop{StopSignalFd(), POLLIN, 0};
    const int ms = static_cast<int>(std::min<long long>(left, kStopLookMs));
    if (stop.fd >= 0) {
      ::poll(&stop, 1, ms);
    } else {
      ::poll(nullptr, 0, ms);
    }
  }
}

}  // namespace korvane::hosts::terminal
