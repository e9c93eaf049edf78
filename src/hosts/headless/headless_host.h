// The headless host: keys from a script, a virtual clock, nothing shown until a screenshot.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "hosts/headless/key_script.h"
#include "platform/host.h"

namespace korvane::hosts::headless {

// A scripted key is offered only while the game waits for a key: to the title screen's polls
// and to the key loop's wait after its flush, so a script replays exactly. Wait=S lets S
// seconds of virtual time pass first. When the script has run out, the next wait for a key
// ends the program as a closed window would. Pauses and retraces take no real time, and
// time in which no key can come passes at once (see SkipIdlePeriods).
class HeadlessHost final : public platform::Host {
 public:
  HeadlessHost(std::vector<ScriptItem> script, double startTimeOfDay);
  // A script read as the game goes (StreamKeyScript, StreamRecording).
  HeadlessHost(double startTimeOfDay, std::unique_ptr<ScriptSource> script);

  void WaitRetrace() override;
  std::string PollKey() override;
  void FlushKeys() override;
  void WaitForKey() override;
  double TimeOfDay() override;
  void Sleep(double seconds) override;

  // Seconds of virtual time since the start.
  double Elapsed() const { return now_; }
  std::uint64_t RetraceCount() const override { return retraces_; }
  // Whole periods that end before the next key could be offered, by its retrace or by its
  // wait, pass at once, in constant time. Two retraces are kept short of the key, so it is
  // never passed over: it comes on a retrace stepped one by one, as without the skip.
  std::uint64_t SkipIdlePeriods(std::uint64_t period) override;

 private:
  // A stop signal ends the game at the next wait, as a closed window does.
  void ThrowIfStopped() const;
  // Takes the Wait items before the next key into the time the key becomes ready.
  void TakeWaits();
  // The next item, read from the script when there is none in hand; null at the end.
  ScriptItem* Front();

  std::unique_ptr<ScriptSource> script_;
  std::optional<ScriptItem> front_;
  double startTimeOfDay_;
  double now_ = 0.0;
  double readyAt_ = 0.0;
  std::uint64_t retraces_ = 0;
};

}  // namespace korvane::hosts::headless
