// Where the Screen is shown, keys arrive and time passes. The game talks only to this
// interface; the window host and the headless host implement it.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::platform {

// Thrown out of any wait when the player closes the window or the process is told to stop
// (and, headless, when the key script has run out). The game ends as on Escape: exit 0,
// nothing saved.
struct QuitRequested {};

// Palette loads of the kit call this: block until the next vertical retrace of a 60 Hz clock.
class RetraceSource {
 public:
  virtual ~RetraceSource() = default;
  virtual void WaitRetrace() = 0;
};

class Host : public RetraceSource {
 public:
  // Keyboard poll, used by the title screen between palette steps and by the key loop after
  // its wait: the next waiting key string ("" when none), taken out of the buffer. Never blocks.
  virtual std::string PollKey() = 0;
  // The key loop calls this before it waits: every key typed so far is thrown away.
  virtual void FlushKeys() = 0;
  // The key loop calls this after its flush: blocks, without spinning, until a key is waiting.
  virtual void WaitForKey() = 0;
  // The flash pauses read this: seconds since midnight, in hundredths.
  virtual double TimeOfDay() = 0;
  // The flash pauses call this to let time pass instead of spinning.
  virtual void Sleep(double seconds) = 0;
  // The play step calls this after a save that worked; a window says so in its title
  // until the next key. Default: nothing to show.
  virtual void GameSaved() {}
  // Palette loads so far: how many times WaitRetrace has been called. Recordings note it.
  virtual std::uint64_t RetraceCount() const = 0;
  // The title's animation shows the same picture again every `period` retraces. A host that
  // knows no key can come for a while may let whole periods pass at once, counting their
  // retraces and their time; it returns how many it let pass. A live host waits them out.
  virtual std::uint64_t SkipIdlePeriods(std::uint64_t /*period*/) { return 0; }
};

// The key loop's steps 2 and 3, also used by every "press a key" prompt: throw away the keys
// typed so far, then block until the next one and return it.
inline std::string FlushAndWaitForKey(Host& host) {
  host.FlushKeys();
  std::string key;
  while (key.empty()) {
    host.WaitForKey();
    key = host.PollKey();
  }
  return key;
}

}  // namespace korvane::platform
