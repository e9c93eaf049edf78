// Parsing key scripts.
#include "hosts/headless/key_script.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "files/recording.h"
#include "input/keys.h"

namespace korvane::hosts::headless {

using namespace files;  // the recordings of files/
using namespace input;  // the keys, bindings and queue of input/

namespace {

// Turns script text or a recording into the items the headless host consumes. One tokenizer serves
// both ways of reading text: a checking pass that enforces the totals and may expand repeats into
// a list, and a source that holds its place in the text and counts each repeat down. Only the
// checking pass reports a bad token or applies the totals, so text should go through it, with the
// same bindings, before it is streamed. Recordings skip the tokenizer and carry a retrace number
// with each key instead of waits.
constexpr long kMaxRepeat = 1000000;
constexpr double kMaxWait = 86400.0;

bool ParseRepeat(std::string_view text, long& count) {
  // Seven digits are enough for kMaxRepeat. The end check below refuses trailing text such as
  // "3x", and the range check refuses 0.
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
  // Refuses "." and "1.2.3" but takes "5." and ".5".
  if (points > 1 || digits == 0) return false;
  // The copy supplies the terminating null that strtod needs and a string_view does not promise.
  seconds = std::strtod(std::string(text).c_str(), nullptr);
  return seconds <= kMaxWait;
}

bool IsSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// One token of a script: a key `count` times, or a wait.
struct Token {
  std::string_view text;
  bool wait = false;
  double seconds = 0;
  std::string key;
  long count = 0;
  bool wellFormed = false;  // a known key with a good repeat, or a good wait
};

// The token at `at` (moved past it); false at the end of the script.
bool NextToken(std::string_view script, std::size_t& at, Token& token, const Bindings& bindings) {
  while (at < script.size() && IsSpace(script[at])) ++at;
  std::size_t end = at;
  while (end < script.size() && !IsSpace(script[end])) ++end;
  if (end == at) return false;
  token = Token{};
  token.text = script.substr(at, end - at);
  at = end;
  if (token.text.starts_with("Wait=")) {
    token.wait = true;
    token.wellFormed = ParseSeconds(token.text.substr(5), token.seconds);
    return true;
  }
  // "*" alone is the key "*"; otherwise a star after the first character starts a repeat.
  std::string_view name = token.text;
  token.count = 1;
  std::size_t star = token.text.find('*', token.text.starts_with("KP*") ? 3 : 1);
  if (star != std::string_view::npos) {
    name = token.text.substr(0, star);
    if (!ParseRepeat(token.text.substr(star + 1), token.count)) return true;
  }
  // A token is the key the player pressed; the game gets what the bindings send for it.
  std::optional<std::string> key = bindings.TranslateNamedKey(name);
  if (!key) return true;
  token.key = std::move(*key);
  token.wellFormed = true;
  return true;
}

// Checks every token; `each` sees the good ones.
ParsedScript Check(std::string_view script, const Bindings& bindings, auto each) {
  ParsedScript parsed;
  std::size_t keys = 0;
  double waited = 0;
  std::size_t at = 0;
  Token token;
  while (NextToken(script, at, token, bindings)) {
    // Comparing with what is left of the cap avoids a sum that could overflow, and keys never
    // exceeds kMaxKeys, so the subtraction cannot wrap.
    const bool overCap = token.wellFormed && !token.wait && static_cast<std::size_t>(token.count) > kMaxKeys - keys;
    const bool overTime = token.wellFormed && token.wait && token.seconds > kMaxVirtualSeconds - waited;
    // Items from earlier tokens remain in the result, so a caller must look at badToken before
    // using them.
    if (!token.wellFormed || overCap || overTime) {
      parsed.badToken = std::string(token.text);
      parsed.overCap = overCap;
      parsed.overTime = overTime;
      return parsed;
    }
    if (token.wait) {
      waited += token.seconds;
    } else {
      keys += static_cast<std::size_t>(token.count);
    }
    each(parsed, token);
  }
  return parsed;
}

class KeyScriptSource final : public ScriptSource {
 public:
  KeyScriptSource(std::string script, Bindings bindings) : script_(std::move(script)), bindings_(std::move(bindings)) {}
  std::optional<ScriptItem> Next() override {
    // For "Down*3" the first call sets left_ to 3 and gives one key; the next two calls reuse
    // token_ without reading the text.
    if (left_ == 0) {
      // A malformed token ends the script just as its real end does, with no report.
      if (!NextToken(script_, at_, token_, bindings_) || !token_.wellFormed) return std::nullopt;
      if (token_.wait) return ScriptWait{token_.seconds};
      left_ = token_.count;
    }
    --left_;
    // Copies the key, since later repeats need it again.
    return ScriptKey{token_.key};
  }

 private:
  std::string script_;
  Bindings bindings_;
  std::size_t at_ = 0;
  Token token_;
  long left_ = 0;  // repeats of token_ still to come
};

class RecordingSource final : public ScriptSource {
 public:
  explicit RecordingSource(std::unique_ptr<RecordingStream> stream) : stream_(std::move(stream)) {}
  std::optional<ScriptItem> Next() override {
    RecordedKey key;
    if (!stream_->Next(key)) return std::nullopt;
    // The recorded retrace becomes the earliest one at which a poll may take the key.
    return ScriptKey{std::move(key.key), key.retrace};
  }

 private:
  std::unique_ptr<RecordingStream> stream_;
};

}  // namespace

ParsedScript ParseKeyScript(std::string_view script, const Bindings& bindings) {
  return Check(script, bindings, [](ParsedScript& parsed, const Token& token) {
    if (token.wait) {
      parsed.items.emplace_back(ScriptWait{token.seconds});
    } else {
      // Check has already counted these repeats against kMaxKeys, which bounds the list.
      for (long i = 0; i < token.count; ++i) parsed.items.emplace_back(ScriptKey{token.key});
    }
  });
}

ParsedScript CheckKeyScript(std::string_view script, const Bindings& bindings) {
  return Check(script, bindings, [](ParsedScript&, const Token&) {});
}

// The source keeps its own copy of the bindings, so the caller's need not outlive it.
std::unique_ptr<ScriptSource> StreamKeyScript(std::string script, const Bindings& bindings) {
  return std::make_unique<KeyScriptSource>(std::move(script), bindings);
}

std::unique_ptr<ScriptSource> StreamRecording(std::unique_ptr<RecordingStream> stream) {
  return std::make_unique<RecordingSource>(std::move(stream));
}

std::vector<ScriptItem> ScriptFromRecording(const Recording& recording) {
  std::vector<ScriptItem> items;
  items.reserve(recording.keys.size());
  for (const RecordedKey& key : recording.keys) items.emplace_back(ScriptKey{key.key, key.retrace});
  return items;
}

}  // namespace korvane::hosts::headless
