// Parsing key scripts.
#include "hosts/headless/key_script.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/keys.h"
#include "platform/recording.h"

namespace korvane::platform {

namespace {

constexpr long kMaxRepeat = 1000000;
constexpr double kMaxWait = 86400.0;

bool ParseRepeat(std::string_view text, long& count) {
  if (text.empty() || text.size() > 7) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc{} && end == text.data() + text.size() && count >= 1 && count <= kMaxRepeat;
}

bool ParseSeconds(std::string_view text, double& seconds) {
  // Digits with at most one decimal point; no sign, exponent, inf or nan.
  if (text.empty() || text.size() > 16) return false;
  int points = 0, digits = 0;
  for (char ch : text) {
    if (ch == '.')
      ++points;
    else if (ch >= '0' && ch <= '9')
      ++digits;
    else
      return false;
  }
  if (points > 1 || digits == 0) return false;
  seconds = std::strtod(std::string(text).c_str(), nullptr);
  return seconds <= kMaxWait;
}

}  // namespace

ParsedScript ParseKeyScript(std::string_view script, const Bindings& bindings) {
  ParsedScript parsed;
  std::size_t keys = 0;
  std::size_t at = 0;
  auto isSpace = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
  while (at < script.size()) {
    while (at < script.size() && isSpace(script[at])) ++at;
    std::size_t end = at;
    while (end < script.size() && !isSpace(script[end])) ++end;
    if (end == at) break;
    std::string_view token = script.substr(at, end - at);
    at = end;

    if (token.starts_with("Wait=")) {
      double seconds = 0;
      if (!ParseSeconds(token.substr(5), seconds)) {
        parsed.badToken = std::string(token);
        return parsed;
      }
      parsed.items.emplace_back(ScriptWait{seconds});
      continue;
    }
    // "*" alone is the key "*"; otherwise a star after the first character starts a repeat.
    std::string_view name = token;
    long count = 1;
    std::size_t star = token.find('*', token.starts_with("KP*") ? 3 : 1);
    if (star != std::string_view::npos) {
      name = token.substr(0, star);
      if (!ParseRepeat(token.substr(star + 1), count)) {
        parsed.badToken = std::string(token);
        return parsed;
      }
    }
    // A token is the key the player pressed; the game gets what the bindings send for it.
    std::optional<std::string> key = KeyFromName(name);
    if (!key) key = KeypadKey(name);
    if (key) key = bindings.TranslateKey(name, *key);
    if (!key || static_cast<std::size_t>(count) > kMaxKeys - keys) {
      parsed.badToken = std::string(token);
      parsed.overCap = key.has_value();
      return parsed;
    }
    keys += static_cast<std::size_t>(count);
    for (long i = 0; i < count; ++i) parsed.items.emplace_back(ScriptKey{*key});
  }
  return parsed;
}

std::vector<ScriptItem> ScriptFromRecording(const Recording& recording) {
  std::vector<ScriptItem> items;
  items.reserve(recording.keys.size());
  for (const RecordedKey& key : recording.keys) items.emplace_back(ScriptKey{key.key, key.retrace});
  return items;
}

}  // namespace korvane::platform
