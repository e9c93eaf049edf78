// Key scripts for the headless host: "Enter Down*17 s Wait=2.5 Esc".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "files/recording.h"
#include "input/bindings.h"

namespace korvane::hosts::headless {

struct ScriptKey {
  std::string key;  // a key string as the keyboard poll returns it
  // A replayed key is offered to the title screen's polls only once this many retraces have
  // passed, as it was when recorded. A key the key loop waits for comes at once.
  std::uint64_t notBeforeRetrace = 0;
};
struct ScriptWait {
  double seconds;  // virtual time that passes before the next key is offered
};
using ScriptItem = std::variant<ScriptKey, ScriptWait>;

struct ParsedScript {
  std::vector<ScriptItem> items;
  std::string badToken;   // non-empty when the script is malformed: the first bad token
  bool overCap = false;   // the bad token is well formed but takes the script past kMaxKeys
  bool overTime = false;  // the bad token is a wait that takes the waits past kMaxVirtualSeconds
};

// Tokens are separated by white space: a key name, a keypad key (KP4, KPEnter: typed with NumLock
// on) or one printable character, optionally
// followed by *N (N from 1 to 1000000) to repeat it, or Wait=S with S seconds (0 to 86400).
// The whole script may hold at most kMaxKeys keys once repeats are expanded, and its waits
// add up to at most kMaxVirtualSeconds; the token that would pass either cap is refused. Each
// key is the physical key pressed and becomes the key string the bindings send for it.
ParsedScript ParseKeyScript(std::string_view script, const input::Bindings& bindings = input::Bindings::Defaults());

// The same checks, with nothing expanded: `items` stays empty.
ParsedScript CheckKeyScript(std::string_view script, const input::Bindings& bindings = input::Bindings::Defaults());

// Where the headless host takes its script from, one item at a time.
class ScriptSource {
 public:
  virtual ~ScriptSource() = default;
  // The next item; nullopt once the script has run out.
  virtual std::optional<ScriptItem> Next() = 0;
};

// A script CheckKeyScript accepted, read token by token as the game goes: a repeat is
// counted down, never expanded, so memory stays that of the script's text.
std::unique_ptr<ScriptSource> StreamKeyScript(std::string script,
                                              const input::Bindings& bindings = input::Bindings::Defaults());

// A recording's keys, read from its file as the game takes them.
std::unique_ptr<ScriptSource> StreamRecording(std::unique_ptr<files::RecordingStream> stream);

// A recording's keys as a script for the headless host.
std::vector<ScriptItem> ScriptFromRecording(const files::Recording& recording);

}  // namespace korvane::hosts::headless
