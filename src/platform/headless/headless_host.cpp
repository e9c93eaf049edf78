// The headless host.
#include "platform/headless/headless_host.h"

#include <cmath>

#include "platform/clock.h"

namespace korvane::platform {

namespace {
// Plays a key script against a virtual clock: retraces, sleeps and waits for a key advance now_,
// and no real time passes. TakeWaits moves waits from the script into readyAt_, the moment from
// which the front key may be taken.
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

void HeadlessHost::WaitRetrace() {
  ++retraces_;
  now_ += kRetraceSeconds;
}

std::string HeadlessHost::PollKey() {
  TakeWaits();
  if (now_ < readyAt_) return {};
  // Checked after the time test, so waits at the end of the script still run out before the quit.
  if (script_.empty()) throw QuitRequested{};
  std::string key = std::get<ScriptKey>(script_.front()).key;
  script_.pop_front();
  // A following wait counts from the moment of taking: ready at 2.0, taken at 2.5, a 1 s wait ends
  // at 3.5.
  readyAt_ = now_;
  return key;
}

// No key is ever typed ahead of a wait, so there is nothing to throw away.
void HeadlessHost::FlushKeys() {}

void HeadlessHost::WaitForKey() {
  TakeWaits();
  if (now_ < readyAt_) now_ = readyAt_;
  if (script_.empty()) throw QuitRequested{};
}

double HeadlessHost::TimeOfDay() {
  double t = std::fmod(startTimeOfDay_ + now_, kSecondsPerDay);
  // The small term keeps a sum just under a whole hundredth from being cut to the one before.
  return std::floor(t * 100.0 + 1e-6) / 100.0;
}

void HeadlessHost::Sleep(double seconds) {
  if (seconds > 0) now_ += seconds;
}

}  // namespace korvane::platform
