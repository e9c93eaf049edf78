// The headless host.
#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/stop_signal.h"

namespace korvane::hosts::headless {

using namespace platform;  // the screen, the clocks and the host contract of platform/

namespace {
// Feeds a game scripted keys while time moves only by adding to a counter. Items come one at a
// time from a source and stay in hand until taken; waits are folded into the moment the next key
// becomes ready, so polls compare that moment and a retrace number with the counters. Taking a key
// restarts the ready time, and an exhausted script raises QuitRequested from either key wait.
constexpr double kRetraceSeconds = 1.0 / 60.0;
}

namespace {

class ListSource final : public ScriptSource {
 public:
  explicit ListSource(std::vector<ScriptItem> items) : items_(std::move(items)) {}
  std::optional<ScriptItem> Next() override {
    if (next_ == items_.size()) return std::nullopt;
    return std::move(items_[next_++]);
  }

 private:
  std::vector<ScriptItem> items_;
  std::size_t next_ = 0;
};

}  // namespace

HeadlessHost::HeadlessHost(std::vector<ScriptItem> script, double startTimeOfDay)
    : HeadlessHost(startTimeOfDay, std::make_unique<ListSource>(std::move(script))) {}

HeadlessHost::HeadlessHost(double startTimeOfDay, std::unique_ptr<ScriptSource> script)
    : script_(std::move(script)), startTimeOfDay_(startTimeOfDay) {}

ScriptItem* HeadlessHost::Front() {
  if (!front_ && script_) {
    front_ = script_->Next();
    if (!front_) script_.reset();  // run out: never asked again
  }
  return front_ ? &*front_ : nullptr;
}

// Adjacent waits add up: after a key taken at 5.0, waits of 2 and 0.5 make the next ready at 7.5.
// Afterwards the item in hand is a key or null, which the callers' std::get<ScriptKey> relies on.
void HeadlessHost::TakeWaits() {
  while (ScriptItem* item = Front()) {
    if (!std::holds_alternative<ScriptWait>(*item)) break;
    readyAt_ += std::get<ScriptWait>(*item).seconds;
    front_.reset();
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
  ScriptItem* item = Front();
  if (item == nullptr) throw QuitRequested{};
  ScriptKey& next = std::get<ScriptKey>(*item);
  if (retraces_ < next.notBeforeRetrace) return {};
  std::string key = std::move(next.key);
  front_.reset();
  // The next wait counts from this delivery, not from when the key first became ready.
  readyAt_ = now_;
  return key;
}

// No key is ever typed ahead of a wait, so there is nothing to throw away.
void HeadlessHost::FlushKeys() { ThrowIfStopped(); }

void HeadlessHost::WaitForKey() {
  ThrowIfStopped();
  TakeWaits();
  if (now_ < readyAt_) now_ = readyAt_;
  ScriptItem* item = Front();
  if (item == nullptr) throw QuitRequested{};
  // The wait moved the clock but not the retrace count, so without this the next poll could still
  // hold the key back.
  std::get<ScriptKey>(*item).notBeforeRetrace = 0;
}

std::uint64_t HeadlessHost::SkipIdlePeriods(std::uint64_t period) {
  ThrowIfStopped();
  TakeWaits();
  const ScriptItem* item = Front();
  if (period == 0) return 0;
  constexpr std::uint64_t kMargin = 2;
  // Retraces that surely pass before the key is offered (or, when the script ends in waits,
  // before the poll that ends the game): the larger of what its retrace and its wait still need.
  std::uint64_t idle = 0;
  const std::uint64_t notBefore = item != nullptr ? std::get<ScriptKey>(*item).notBeforeRetrace : 0;
  if (notBefore > retraces_) idle = notBefore - retraces_;
  if (readyAt_ > now_) {
    const double byTime = std::floor((readyAt_ - now_) / kRetraceSeconds);
    if (byTime > static_cast<double>(idle)) idle = static_cast<std::uint64_t>(std::min(byTime, 1e18));
  }
  if (idle <= kMargin) return 0;
  const std::uint64_t periods = (idle - kMargin) / period;
  retraces_ += periods * period;
  now_ += static_cast<double>(periods * period) * kRetraceSeconds;
  return periods;
}

double HeadlessHost::TimeOfDay() {
  double t = std::fmod(startTimeOfDay_ + now_, kSecondsPerDay);
  // Cuts to hundredths; the small addition keeps a value just under a hundredth through rounding
  // from losing a whole one.
  return std::floor(t * 100.0 + 1e-6) / 100.0;
}

void HeadlessHost::Sleep(double seconds) {
  ThrowIfStopped();
  if (seconds > 0) now_ += seconds;
}

}  // namespace korvane::hosts::headless
