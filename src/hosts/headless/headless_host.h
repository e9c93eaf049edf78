// The headless host: keys from a script, a virtual clock, nothing shown until a screenshot.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "hosts/headless/key_script.h"
#include "platform/host.h"

namespace korvane::platform {

// A scripted key is offered only while the game waits for a key: to the title screen's polls
// and to the key loop's wait after its flush, so a script replays exactly. Wait=S lets S
// seconds of virtual time pass first. When the script has run out, the next wait for a key
// ends the program as a closed window would. Pauses and retraces take no real time.
class HeadlessHost final : public Host {
 public:
  HeadlessHost(std::vector<ScriptItem> script, double startTimeOfDay);

  void WaitRetrace() override;
  std::string PollKey() override;
  void FlushKeys() override;
  void WaitForKey() override;
  double TimeOfDay() override;
  void Sleep(double seconds) override;

  // Seconds of virtual time since the start.
  double Elapsed() const { return now_; }
  std::uint64_t RetraceCount() const override { return retraces_; }

 private:
  // A stop signal ends the game at the next wait, as a closed window does.
  void ThrowIfStopped() const;
  // Takes the Wait items before the next key into the time the key becomes ready.
  void TakeWaits();

  std::deque<ScriptItem> script_;
  double startTimeOfDay_;
  double now_ = 0.0;
  double readyAt_ = 0.0;
  std::uint64_t retraces_ = 0;
};

}  // namespace korvane::platform
