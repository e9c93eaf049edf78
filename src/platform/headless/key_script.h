// Key scripts for the headless host: "Enter Down*17 s Wait=2.5 Esc".
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::platform {

struct ScriptKey {
  std::string key;  // a key string as the keyboard poll returns it
};
struct ScriptWait {
  double seconds;  // virtual time that passes before the next key is offered
};
using ScriptItem = std::variant<ScriptKey, ScriptWait>;

struct ParsedScript {
  std::vector<ScriptItem> items;
  std::string badToken;  // non-empty when the script is malformed: the first bad token
};

// Tokens are separated by white space: a key name or one printable character, optionally
// followed by *N (N from 1 to 1000000) to repeat it, or Wait=S with S seconds (0 to 86400).
ParsedScript ParseKeyScript(std::string_view script);

}  // namespace korvane::platform
