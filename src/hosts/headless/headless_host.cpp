// The headless host.
#include "hosts/headless/headless_host.h"

#include <cmath>

#include "platform/clock.h"
#include "platform/stop_signal.h"

namespace korvane::platform {

namespace {
constexpr double kRetraceSeconds = 1.0 / 60.0;
}

HeadlessHost::HeadlessHost(std::vector<ScriptItem> script, double startTimeOfDay)
    : script_(script.begin(), script.end()), startTimeOfDay_(startTimeOfDay) {}

void HeadlessHost::TakeWaits() {
  while (!script_.empty() && std::holds_alternative<ScriptWait>(script_.front())) {
    readyAt_ += std::get<ScriptWait>(script_.front()).seconds;
    script_.pop_front();
  }
}

void HeadlessHost::ThrowIfStopped() const {
  if (StopRequested()) throw QuitRequested{};
}

void HeadlessHost::WaitRetrace() {
  ThrowIfStopped();
  ++retraces_;
  now_ += kRetraceSeconds;
}

std::string HeadlessHost::PollKey() {
  ThrowIfStopped();
  TakeWaits();
  if (now_ < readyAt_) return {};
  if (script_.empty()) throw QuitRequested{};
  if (retraces_ < std::get<ScriptKey>(script_.front()).notBeforeRetrace) return {};
  std::string key = std::get<ScriptKey>(script_.front()).key;
  script_.pop_front();
  readyAt_ = now_;
  return key;
}

// No key is ever typed ahead of a wait, so there is nothing to throw away.
void HeadlessHost::FlushKeys() { ThrowIfStopped(); }

void HeadlessHost::WaitForKey() {
  ThrowIfStopped();
  TakeWaits();
  if (now_ < readyAt_) now_ = readyAt_;
  if (script_.empty()) throw QuitRequested{};
  std::get<ScriptKey>(script_.front()).notBeforeRetrace = 0;
}

double HeadlessHost::TimeOfDay() {
  double t = std::fmod(startTimeOfDay_ + now_, kSecondsPerDay);
  return std::floor(t * 100.0 + 1e-6) / 100.0;
}

void HeadlessHost::Sleep(double seconds) {
  ThrowIfStopped();
  if (seconds > 0) now_ += seconds;
}

}  // namespace korvane::platform
