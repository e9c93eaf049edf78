// The key-script fuzz target's body, shared by the libFuzzer binary and the corpus replay.
#include "fuzz/keys_target.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "files/recording.h"
#include "hosts/headless/key_script.h"
#include "input/keys.h"

namespace korvane::fuzz {

namespace {

using hosts::headless::ScriptItem;
using hosts::headless::ScriptKey;
using hosts::headless::ScriptWait;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Where token stands in script as a whole token (white space or an end on either side).
std::vector<std::size_t> WholeTokenAt(std::string_view script, std::string_view token) {
  std::vector<std::size_t> at;
  for (std::size_t p = script.find(token); p != std::string_view::npos; p = script.find(token, p + 1)) {
    const std::size_t end = p + token.size();
    if ((p == 0 || IsSpace(script[p - 1])) && (end == script.size() || IsSpace(script[end]))) at.push_back(p);
  }
  return at;
}

bool SameItems(const std::vector<ScriptItem>& a, const std::vector<ScriptItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].index() != b[i].index()) return false;
    if (const auto* key = std::get_if<ScriptKey>(&a[i])) {
      const auto& other = std::get<ScriptKey>(b[i]);
      if (key->key != other.key || key->notBeforeRetrace != other.notBeforeRetrace) return false;
    } else if (std::get<ScriptWait>(a[i]).seconds != std::get<ScriptWait>(b[i]).seconds) {
      return false;
    }
  }
  return true;
}

// Scripts longer than this skip the checks that parse the script again: they only cost time.
constexpr std::size_t kReparseKeys = 20000;

}  // namespace

void ParseKeyScriptChecked(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const hosts::headless::ParsedScript parsed = hosts::headless::ParseKeyScript(script);

  std::size_t keys = 0;
  std::string names;                      // the keys by name, as a script that should give the same keys again
  const std::string* previous = nullptr;  // a repeat's copies share the first one's name
  std::optional<std::string> name;
  for (const ScriptItem& item : parsed.items) {
    if (const auto* key = std::get_if<ScriptKey>(&item)) {
      ++keys;
      Check(key->notBeforeRetrace == 0);  // only a replayed recording places keys on retraces
      if (previous == nullptr || *previous != key->key) name = input::NameOfKey(key->key);
      previous = &key->key;
      Check(name.has_value() && !name->empty());
      if (keys <= kReparseKeys) {
        if (!names.empty()) names += ' ';
        names += *name;
      }
    } else {
      const double seconds = std::get<ScriptWait>(item).seconds;
      Check(std::isfinite(seconds) && seconds >= 0.0 && seconds <= 86400.0);
    }
  }
  Check(keys <= files::kMaxKeys);

  if (keys <= kReparseKeys) {
    const hosts::headless::ParsedScript again = hosts::headless::ParseKeyScript(names);
    Check(again.badToken.empty());
    std::vector<ScriptItem> onlyKeys;
    for (const ScriptItem& item : parsed.items) {
      if (std::holds_alternative<ScriptKey>(item)) onlyKeys.push_back(item);
    }
    Check(SameItems(again.items, onlyKeys));
  }

  if (parsed.badToken.empty()) {
    Check(!parsed.overCap);
    return;
  }
  // The refused token is a whole token of the input, and the script before it parses to
  // exactly the items kept so far. Over the cap, an earlier copy of the same token may have
  // been fine, so any copy will do; otherwise it is the first.
  for (char ch : parsed.badToken) Check(!IsSpace(ch));
  if (parsed.overCap) {
    // A well-formed key whose repeat would take the script past the cap, and only that.
    const std::string_view token = parsed.badToken;
    const std::size_t star = token.find('*', 1);
    std::size_t count = 1;
    if (star != std::string_view::npos) count = std::stoul(std::string(token.substr(star + 1)));
    Check(input::KeyFromName(token.substr(0, star)).has_value());
    Check(keys + count > files::kMaxKeys);
  }
  const std::vector<std::size_t> at = WholeTokenAt(script, parsed.badToken);
  Check(!at.empty());
  if (keys > kReparseKeys) return;
  bool found = false;
  for (std::size_t p : at) {
    const hosts::headless::ParsedScript before = hosts::headless::ParseKeyScript(script.substr(0, p));
    if (before.badToken.empty() && SameItems(before.items, parsed.items)) {
      found = true;
      break;
    }
    if (!parsed.overCap) break;
  }
  Check(found);
}

}  // namespace korvane::fuzz
