// Reading and writing korvane.toml with toml++.
#include "files/settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include "files/safe_file.h"
#include "input/keys.h"

namespace korvane::files {

using platform::FileResult;
using namespace input;  // the keys, bindings and queue of input/

namespace {

// A settings file is a page of text; anything much larger is not one.
constexpr std::uintmax_t kMaxSettingsBytes = 1 << 20;

using Lists = std::array<std::vector<std::string>, kCommandCount>;

// How many single-letter edits (a letter added, dropped, changed, or two neighbours swapped)
// turn one name into the other, letters compared without their case.
std::size_t Distance(std::string_view a, std::string_view b) {
  auto lower = [](char ch) { return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch); };
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * width);
  for (std::size_t i = 0; i <= a.size(); ++i) d[i * width] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      std::size_t best =
          std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1, d[(i - 1) * width + j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
        best = std::min(best, d[(i - 2) * width + j - 2] + 1);
      }
      d[i * width + j] = best;
    }
  }
  return d[a.size() * width + b.size()];
}

// " (did you mean Left?)": the names nearest to one that is none of them, at most three, when
// any is near enough to be a slip (one edit in a short name, two in a longer one; a name in
// another case is no edit at all, a longer name that starts with one is one).
std::string Suggestion(std::string_view name, const std::vector<std::string>& candidates) {
  if (name.empty() || name.size() > 40) return "";
  const std::size_t most = name.size() < 4 ? 1 : 2;
  std::size_t best = most + 1;
  std::vector<std::string_view> nearest;
  auto startsWith = [](std::string_view text, std::string_view start) {
    return text.size() >= start.size() && Distance(text.substr(0, start.size()), start) == 0;
  };
  for (const std::string& candidate : candidates) {
    // A name cut short or written out ("Escape" for Esc) counts as one slip.
    const std::size_t d = candidate.size() >= 3 && startsWith(name, candidate)
                              ? std::min<std::size_t>(1, Distance(name, candidate))
                              : Distance(name, candidate);
    if (d < best) {
      best = d;
      nearest.clear();
    }
    if (d == best && nearest.size() < 3) nearest.push_back(candidate);
  }
  if (nearest.empty()) return "";
  std::string text = " (did you mean ";
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    if (i > 0) text += i + 1 == nearest.size() ? " or " : ", ";
    text += nearest[i];
  }
  return text + "?)";
}

// Every name a key binding can hold but the single characters, which are all names.
const std::vector<std::string>& KeyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const NamedKey& key : NamedKeys()) all.emplace_back(key.name);
    for (std::string_view keypad : {"KP0", "KP1", "KP2", "KP3", "KP4", "KP5", "KP6", "KP7", "KP8", "KP9", "KP.", "KP/",
                                    "KP*", "KP-", "KP+", "KPEnter"}) {
      if (IsBindableKey(keypad)) all.emplace_back(keypad);
    }
    return all;
  }();
  return names;
}

const std::vector<std::string>& ButtonNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (std::string_view button : PadButtonNames()) all.emplace_back(button);
    for (std::string_view button : PadButtonNames()) {
      const std::string chord = "back+" + std::string(button);
      if (IsBindableButton(chord)) all.push_back(chord);
    }
    return all;
  }();
  return names;
}

std::vector<std::string> CommandNameList() {
  std::vector<std::string> names;
  for (const BindableCommand& command : BindableCommands()) names.emplace_back(command.name);
  return names;
}

// Where a byte of a settings text stands: outside strings and comments, in a comment, or in
// one of the four kinds of string.
enum class In { Value, Comment, Basic, Literal, LongBasic, LongLiteral };

// Walks a settings text once, calling visit(at, in) for each byte with the place it stands in,
// until visit returns false. A string's quotes, escapes and a comment's "#" are read here, so a
// "#" or a bracket inside a string is never taken for what it would be outside one. The bytes
// an opening quote or an escape takes with it are given the place of that first byte.
template <typename Visit>
void WalkSettingsText(std::string_view text, std::size_t from, Visit visit) {
  In in = In::Value;
  for (std::size_t at = from; at < text.size();) {
    const char ch = text[at];
    auto ahead = [&](std::string_view what) { return text.substr(at).starts_with(what); };
    auto escape = [&] { return ch == '\\' && at + 1 < text.size() && text[at + 1] != '\n'; };
    const In place = in;
    std::size_t step = 1;
    switch (in) {
      case In::Value:
        if (ch == '#') in = In::Comment;
        if (ch == '"') in = ahead("\"\"\"") ? (step = 3, In::LongBasic) : In::Basic;
        if (ch == '\'') in = ahead("'''") ? (step = 3, In::LongLiteral) : In::Literal;
        break;
      case In::Comment:
        if (ch == '\n') in = In::Value;
        break;
      case In::Basic:
        if (escape())
          step = 2;
        else if (ch == '"' || ch == '\n')
          in = In::Value;
        break;
      case In::Literal:
        if (ch == '\'' || ch == '\n') in = In::Value;
        break;
      case In::LongBasic:
        if (escape())
          step = 2;
        else if (ahead("\"\"\""))
          in = (step = 3, In::Value);
        break;
      case In::LongLiteral:
        if (ahead("'''")) in = (step = 3, In::Value);
        break;
    }
    for (std::size_t i = 0; i < step && at < text.size(); ++i, ++at) {
      if (!visit(at, place)) return;
    }
  }
}

// For a parse error: the earlier line where a "[" or a "{" was opened and never closed before
// the line the parser stopped on. A missing "]" shows only on the next line, where the parser
// meets the next key; the fault is on the line that opened it. 0 when there is none.
std::uint32_t LineToLookAt(std::string_view text, std::uint32_t errorLine) {
  std::vector<std::uint32_t> open;  // the line of each bracket not closed yet
  std::uint32_t line = 1;
  WalkSettingsText(text, 0, [&](std::size_t at, In in) {
    const char ch = text[at];
    if (in == In::Value && (ch == '[' || ch == '{')) open.push_back(line);
    if (in == In::Value && (ch == ']' || ch == '}') && !open.empty()) open.pop_back();
    if (ch == '\n') ++line;
    return line < errorLine;
  });
  if (open.empty() || open.back() >= errorLine) return 0;
  return open.back();
}

struct Named {
  std::string name;
  toml::source_region where;
};

class Reader {
 public:
  Reader(std::string_view source, std::vector<std::string>& warnings) : source_(source), warnings_(warnings) {}

  void Warn(const toml::source_region& where, const std::string& what) {
    std::string at(source_);
    if (where.begin.line != 0) at += ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column);
    warnings_.push_back(at + ": " + what);
  }
  void WarnFile(const std::string& what) { warnings_.push_back(std::string(source_) + ": " + what); }

  // One table of bindings ([keys] or [pad]) into lists of names, each kept from the file only
  // when it leaves every command with at least one name.
  void ReadBindings(const toml::table& table, std::string_view tableName, bool pad, Lists& lists) {
    const std::string_view reserved = pad ? kReservedButton : kReservedKey;
    const std::string_view what = pad ? "button" : "key";
    for (auto&& [key, node] : table) {
      if (!CommandByName(key.str())) {
        std::string hint = Suggest(key.str(), CommandNameList());
        if (hint.empty()) hint = " (the commands: " + CommandNames() + ")";
        Warn(key.source(),
             "unknown command '" + std::string(key.str()) + "' in [" + std::string(tableName) + "], ignored" + hint);
      }
    }
    std::array<std::optional<std::vector<Named>>, kCommandCount> given;
    for (std::size_t i = 0; i < kCommandCount; ++i) {
      const std::string_view name = BindableCommands()[i].name;
      const toml::node* node = table.get(name);
      if (node == nullptr) continue;
      std::vector<const toml::node*> items;
      if (const toml::array* array = node->as_array()) {
        for (const toml::node& item : *array) items.push_back(&item);
      } else if (node->is_string()) {
        items.push_back(node);
      } else {
        Warn(node->source(), std::string(name) + " needs a list of " + std::string(what) + " names, such as " +
                                 (pad ? "[\"a\", \"dpdown\"]" : "[\"Down\", \"j\"]") + "; it keeps its " +
                                 std::string(what) + "s");
        continue;
      }
      std::vector<Named> names;
      for (const toml::node* item : items) {
        const std::optional<std::string> text = item->value<std::string>();
        if (!text) {
          Warn(item->source(), "a " + std::string(what) + " name is a string in quotes; ignored");
          continue;
        }
        if (!(pad ? IsBindableButton(*text) : IsBindableKey(*text))) {
          Warn(item->source(), "unknown " + std::string(what) + " '" + Printable(*text) + "' for " + std::string(name) +
                                   ", ignored" + Suggest(*text, pad ? ButtonNames() : KeyNames()));
          continue;
        }
        if (*text == reserved) {
          if (i != kQuitCommand) {
            Warn(item->source(),
                 std::string(reserved) + " always quits the game; it cannot be bound to " + std::string(name));
          }
          continue;
        }
        if (std::any_of(names.begin(), names.end(), [&](const Named& n) { return n.name == *text; })) continue;
        names.push_back({*text, item->source()});
      }
      if (names.empty() && i != kQuitCommand) {
        Warn(node->source(), std::string(name) + " would have no " + std::string(what) +
                                 " at all; the binding is refused and it keeps its " + std::string(what) + "s");
        continue;
      }
      given[i] = std::move(names);
    }

    // The file's bindings first: a name bound twice stays with the command tested first.
    Lists result;
    std::array<bool, kCommandCount> fromFile{};
    for (std::size_t i = 0; i < kCommandCount; ++i) {
      if (!given[i]) continue;
      for (const Named& named : *given[i]) {
        const std::optional<std::size_t> owner = Owner(result, named.name);
        if (owner) {
          Warn(named.where, std::string(what) + " '" + named.name + "' is bound to both " +
                                std::string(BindableCommands()[*owner].name) + " and " +
                                std::string(BindableCommands()[i].name) + "; it stays with " +
                                std::string(BindableCommands()[*owner].name));
          continue;
        }
        result[i].push_back(named.name);
      }
      fromFile[i] = !result[i].empty() || i == kQuitCommand;
      if (!fromFile[i]) {
        Warn(given[i]->front().where, std::string(BindableCommands()[i].name) + " would have no " + std::string(what) +
                                          " left; it keeps its " + std::string(what) + "s");
      }
    }
    // The commands the file leaves alone keep the defaults the file has not taken.
    for (std::size_t i = 0; i < kCommandCount; ++i) {
      if (fromFile[i]) continue;
      for (const std::string& name : lists[i]) {
        if (!Owner(result, name)) result[i].push_back(name);
      }
    }
    // No command is left without a name: one that lost all its defaults takes them back.
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t i = 0; i < kCommandCount; ++i) {
        if (!result[i].empty() || i == kQuitCommand) continue;
        for (const std::string& name : lists[i]) {
          if (std::optional<std::size_t> owner = Owner(result, name)) {
            auto& from = result[*owner];
            from.erase(std::remove(from.begin(), from.end(), name), from.end());
            WarnFile(std::string(what) + " '" + name + "' stays with " + std::string(BindableCommands()[i].name) +
                     ", not " + std::string(BindableCommands()[*owner].name) + ": " +
                     std::string(BindableCommands()[i].name) + " would have no " + std::string(what) + " at all");
          }
          result[i].push_back(name);
        }
        changed = true;
      }
    }
    // The reserved name always quits, first in Quit's list.
    auto& quit = result[kQuitCommand];
    quit.erase(std::remove(quit.begin(), quit.end(), reserved), quit.end());
    result[kQuitCommand].insert(result[kQuitCommand].begin(), std::string(reserved));
    lists = std::move(result);
  }

  void ReadOptions(const toml::table& table, Settings& settings) {
    for (auto&& [key, node] : table) {
      const std::string_view name = key.str();
      if (name == "scale") {
        std::optional<std::int64_t> n = node.value_exact<std::int64_t>();
        if (!n || *n < 1 || *n > 16) {
          Warn(node.source(), "scale must be a whole number from 1 to 16; the default holds");
        } else {
          settings.scale = static_cast<int>(*n);
        }
      } else if (name == "fullscreen" || name == "marks" || name == "safe-colours" || name == "describe" ||
                 name == "speak" || name == "sounds") {
        std::optional<bool> on = node.value_exact<bool>();
        if (!on) {
          Warn(node.source(), std::string(name) + " must be true or false; the default holds");
          continue;
        }
        if (name == "fullscreen") settings.fullscreen = on;
        if (name == "marks") settings.marks = on;
        if (name == "safe-colours") settings.safeColours = on;
        if (name == "describe") settings.describe = on;
        if (name == "speak") settings.speak = on;
        if (name == "sounds") settings.sounds = on;
      } else if (name == "volume") {
        std::optional<std::int64_t> n = node.value_exact<std::int64_t>();
        if (!n || *n < 0 || *n > 100) {
          Warn(node.source(), "volume must be a whole number from 0 to 100; the default holds");
        } else {
          settings.volume = static_cast<int>(*n);
        }
      } else if (name == "verbosity") {
        std::optional<std::string> verbosity = node.value_exact<std::string>();
        if (!verbosity || (*verbosity != "brief" && *verbosity != "full")) {
          Warn(node.source(), "verbosity must be \"brief\" or \"full\"; the default holds");
        } else {
          settings.verbosity = verbosity;
        }
      } else if (name == "renderer") {
        std::optional<std::string> path = node.value_exact<std::string>();
        if (!path || (*path != "auto" && *path != "gpu" && *path != "surface")) {
          Warn(node.source(), "renderer must be \"auto\", \"gpu\" or \"surface\"; the default holds");
        } else {
          settings.renderer = path;
        }
      } else {
        std::string hint = Suggest(name, {"scale", "fullscreen", "renderer", "marks", "safe-colours", "describe",
                                          "verbosity", "speak", "sounds", "volume"});
        if (hint.empty())
          hint =
              " (the options: scale, fullscreen, renderer, marks, safe-colours, describe, verbosity, speak, sounds, "
              "volume)";
        Warn(key.source(), "unknown option '" + std::string(name) + "' in [options], ignored" + hint);
      }
    }
  }

 private:
  static std::optional<std::size_t> Owner(const Lists& lists, std::string_view name) {
    for (std::size_t i = 0; i < kCommandCount; ++i) {
      if (std::find(lists[i].begin(), lists[i].end(), name) != lists[i].end()) return i;
    }
    return std::nullopt;
  }
  static std::string CommandNames() {
    std::string names;
    for (const BindableCommand& command : BindableCommands()) {
      if (!names.empty()) names += ", ";
      names += command.name;
    }
    return names;
  }
  // A name as it can be shown in a warning: control bytes as \xNN, and not too long.
  static std::string Printable(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string shown;
    for (char ch : text.substr(0, kShown)) {
      auto byte = static_cast<unsigned char>(ch);
      if (byte < 0x20 || byte == 0x7F) {
        static constexpr char kHex[] = "0123456789abcdef";
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 15];
      } else {
        shown += ch;
      }
    }
    if (text.size() > kShown) shown += "...";
    return shown;
  }

  std::string_view source_;
  std::vector<std::string>& warnings_;
  // Nearest names are looked for only so many times: a file of a million wrong names is read
  // in the time one takes to read, and nobody reads past the first few suggestions anyway.
  static constexpr int kMostSuggestions = 50;
  int suggestions_ = 0;
  std::string Suggest(std::string_view name, const std::vector<std::string>& candidates) {
    if (suggestions_ >= kMostSuggestions) return "";
    ++suggestions_;
    return Suggestion(name, candidates);
  }
};

// A name in a TOML basic string: the quote and the backslash escaped (names are printable).
std::string Quoted(std::string_view name) {
  std::string quoted = "\"";
  for (char ch : name) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  return quoted + "\"";
}

std::string List(const std::vector<std::string>& names) {
  std::string list = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += ", ";
    list += Quoted(names[i]);
  }
  return list + "]";
}

const char* Bool(bool on) { return on ? "true" : "false"; }

// Where the text has a byte above ASCII outside a comment, as a line and column (0, 0 when
// none). Every name and value of the settings is ASCII, so such a file is refused before
// toml++ sees it: toml++ 3.3's test for Unicode white space runs into undefined behaviour on
// some letters (U+00A1..U+0499) where white space may stand. Strings are skipped whole, so a
// "#" in one does not start a comment; a leading byte-order mark is allowed.
std::pair<std::uint32_t, std::uint32_t> NonAsciiOutsideComments(std::string_view text) {
  std::uint32_t line = 1, column = 1;
  std::pair<std::uint32_t, std::uint32_t> found{0, 0};
  WalkSettingsText(text, text.starts_with("\xEF\xBB\xBF") ? 3 : 0, [&](std::size_t at, In in) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80 && in != In::Comment) {
      found = {line, column};
      return false;
    }
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      ++column;
    }
    return true;
  });
  return found;
}

// The deepest a settings file may nest: dotted keys and table headers of at most this many
// parts, and arrays and inline tables at most this deep. The settings need two. toml++ parses
// each level with a call of its own, without a bound, so a file of a few thousand levels would
// overflow the stack at every start; such a file is refused before toml++ sees it.
constexpr std::uint32_t kMaxNesting = 16;

// The first line that nests deeper than kMaxNesting (0 when none): the dots between the parts
// of a key or a header on one line (keys never span lines), and the brackets and braces open,
// counted outside strings and comments.
std::uint32_t TooDeep(std::string_view text) {
  std::uint32_t line = 1, dots = 0, open = 0, deep = 0;
  WalkSettingsText(text, 0, [&](std::size_t at, In in) {
    const char ch = text[at];
    if (ch == '\n') {
      ++line;
      dots = 0;
      return true;
    }
    if (in != In::Value) return true;
    if ((ch == '.' && ++dots >= kMaxNesting) || ((ch == '[' || ch == '{') && ++open > kMaxNesting)) {
      deep = line;
      return false;
    }
    if ((ch == ']' || ch == '}') && open > 0) --open;
    return true;
  });
  return deep;
}

}  // namespace

SettingsRead ParseSettings(std::string_view text, std::string_view source) {
  SettingsRead read;
  Reader reader(source, read.warnings);
  if (auto [line, column] = NonAsciiOutsideComments(text); line != 0) {
    read.warnings.push_back(std::string(source) + ":" + std::to_string(line) + ":" + std::to_string(column) +
                            ": a character that is not ASCII outside a comment (every name and value here is "
                            "ASCII); the file is not used, the defaults hold");
    return read;
  }
  if (const std::uint32_t line = TooDeep(text); line != 0) {
    read.warnings.push_back(std::string(source) + ":" + std::to_string(line) +
                            ": keys, tables or lists nested deeper than " + std::to_string(kMaxNesting) +
                            " levels; the file is not used, the defaults hold");
    return read;
  }
  toml::table root;
  try {
    root = toml::parse(text, source);
  } catch (const toml::parse_error& error) {
    std::string look;
    if (const std::uint32_t line = LineToLookAt(text, error.source().begin.line); line != 0) {
      look = " (look at line " + std::to_string(line) + ": a bracket opened there is not closed)";
    }
    reader.Warn(error.source(), std::string(error.description()) + look + "; the file is not used, the defaults hold");
    return read;
  }
  for (auto&& [key, node] : root) {
    const std::string_view name = key.str();
    const toml::table* table = node.as_table();
    if (name != "keys" && name != "pad" && name != "options") {
      reader.Warn(key.source(), "unknown table '" + std::string(name) + "', ignored (the tables: keys, pad, options)");
    } else if (table == nullptr) {
      reader.Warn(node.source(), "'" + std::string(name) + "' must be a table: [" + std::string(name) + "]");
    }
  }
  if (const toml::table* keys = root["keys"].as_table()) {
    reader.ReadBindings(*keys, "keys", false, read.settings.bindings.keys);
  }
  if (const toml::table* pad = root["pad"].as_table()) {
    reader.ReadBindings(*pad, "pad", true, read.settings.bindings.buttons);
  }
  if (const toml::table* options = root["options"].as_table()) reader.ReadOptions(*options, read.settings);
  return read;
}

SettingsRead ReadSettingsFile(const std::string& path) {
  SettingsRead read;
  if (path.empty()) return read;  // no home folder: no settings file
  std::string text;
  const FileResult got = files::ReadFileSafely(path, kMaxSettingsBytes, text);
  if (files::IsMissing(got)) return read;
  if (!got) {
    const std::string why = got.cause.starts_with("larger than")      ? "is larger than a settings file can be"
                            : got.cause.starts_with("it is a folder") ? "is a folder, not a settings file"
                                                                      : "cannot be read (" + got.cause + ")";
    read.warnings.push_back(path + ": " + why + "; the defaults hold");
    return read;
  }
  return ParseSettings(text, path);
}

std::string SettingsText(const Settings& settings) {
  std::ostringstream out;
  out << "# Korvane's settings. A line from # on is a comment. Written by korvane --write-config\n"
         "# and by the setup screen (korvane --setup); read once when the game starts. A setting\n"
         "# that makes no sense is reported when the game starts and keeps its default.\n"
         "\n"
         "[keys]\n"
         "# Each command takes a list of keys, by name: Esc Enter Space Tab Backspace, Up Down\n"
         "# Left Right Home End PgUp PgDn Ins Del, F1..F12, combinations such as Alt+h, Ctrl+Left\n"
         "# or Shift+F1, one printable character (\"a\", \"S\", \"#\", \"\\\\\" for the backslash), or a\n"
         "# keypad key: KP0..KP9, KP. KP/ KP* KP- KP+ KPEnter. A key sends one command only, and\n"
         "# every command keeps at least one key. Esc always quits.\n";
  const auto& commands = BindableCommands();
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    out << commands[i].name << " = " << List(settings.bindings.keys[i]) << "  # " << commands[i].label << "\n";
  }
  out << "\n"
         "[pad]\n"
         "# Buttons by SDL's game controller names: a b x y back guide start leftstick\n"
         "# rightstick leftshoulder rightshoulder dpup dpdown dpleft dpright misc1 paddle1..paddle4\n"
         "# touchpad; a stick pushed one way: -leftx +leftx -lefty +lefty -rightx +rightx -righty\n"
         "# +righty; a trigger: +lefttrigger +righttrigger; Back held with a button: back+a.\n"
         "# Back with Start always quits.\n";
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    out << commands[i].name << " = " << List(settings.bindings.buttons[i]) << "  # " << commands[i].label << "\n";
  }
  out << "\n"
         "[options]\n"
         "# The command line wins over these.\n"
         "# The window's size as a multiple of 640x480, 1..16; unset: the largest that fits.\n";
  // An option the player has not set is written as a comment, so it stays unset.
  auto option = [&out](const char* name, bool set, const std::string& value) {
    out << (set ? "" : "# ") << name << " = " << value << "\n";
  };
  option("scale", settings.scale.has_value(), std::to_string(settings.scale.value_or(2)));
  option("fullscreen", settings.fullscreen.has_value(), Bool(settings.fullscreen.value_or(false)));
  out << "# How the window shows the picture: \"auto\", \"gpu\" or \"surface\".\n";
  option("renderer", settings.renderer.has_value(), Quoted(settings.renderer.value_or("auto")));
  out << "# Marks on the gems, the colour-safe palette, spoken descriptions of the board.\n";
  option("marks", settings.marks.has_value(), Bool(settings.marks.value_or(false)));
  option("safe-colours", settings.safeColours.has_value(), Bool(settings.safeColours.value_or(false)));
  option("describe", settings.describe.has_value(), Bool(settings.describe.value_or(false)));
  out << "# How much the lines say: \"brief\" (a short line for each step) or \"full\".\n";
  option("verbosity", settings.verbosity.has_value(), Quoted(settings.verbosity.value_or("brief")));
  out << "# The lines said aloud through the speech service.\n";
  option("speak", settings.speak.has_value(), Bool(settings.speak.value_or(false)));
  out << "# Sound cues for the piece's moves, landings and triples, and their volume, 0..100.\n";
  option("sounds", settings.sounds.has_value(), Bool(settings.sounds.value_or(false)));
  option("volume", settings.volume.has_value(), std::to_string(settings.volume.value_or(70)));
  return out.str();
}

FileResult WriteSettingsFile(const std::string& path, const Settings& settings, Overwrite overwrite) {
  if (path.empty()) {
    return FileResult::Failed("Cannot write", path,
                              "there is no home folder for the settings (name a file with --config)");
  }
  files::SafeWrite how;
  how.message = "Cannot write";
  how.folders = files::Folders::MakeMissing;
  how.existing = overwrite == Overwrite::Refuse ? files::Existing::Refuse : files::Existing::Replace;
  FileResult written = files::WriteFileSafely(path, SettingsText(settings), how);
  if (!written && written.cause == "it exists already") written.cause = "it exists already (--force replaces it)";
  return written;
}

std::string DefaultSettingsPath(const char* configHome, const char* home) {
  // A relative XDG variable is to be ignored; a home that is unset or relative is no home at
  // all (the settings would be looked for wherever the game was started).
  if (configHome != nullptr && configHome[0] == '/') return std::string(configHome) + "/korvane/korvane.toml";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/korvane/korvane.toml";
  return {};
}

}  // namespace korvane::files
