// The settings reader's fuzz body.
#include "fuzz/settings_target.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "files/settings.h"
#include "input/bindings.h"

namespace korvane::fuzz {

namespace {

// Feeds arbitrary text to the settings parser and aborts the process when a rule about the result
// does not hold. The text is parsed once and its warnings, its key and button lists and its
// options are checked; then the settings are written out as text and parsed again. Each failed
// rule is named on standard error before the abort, which tells it apart from a crash inside the
// parser.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "settings fuzz: %s\n", what);
  std::abort();
}

void CheckLists(const std::array<std::vector<std::string>, input::kCommandCount>& lists, std::string_view reserved,
                bool (*valid)(std::string_view)) {
  // One set spans all the commands, so a name listed twice under a single command fails as well.
  std::set<std::string> seen;
  for (std::size_t i = 0; i < input::kCommandCount; ++i) {
    Require(!lists[i].empty(), "a command has no key or button");
    for (const std::string& name : lists[i]) {
      Require(valid(name), "a name no host can produce");
      Require(seen.insert(name).second, "a name sends two commands");
      Require(name != reserved || i == input::kQuitCommand, "the reserved name left Quit");
    }
  }
  const auto& quit = lists[input::kQuitCommand];
  // The loop only shows that no other command has the reserved name; this shows that Quit has it.
  Require(std::find(quit.begin(), quit.end(), reserved) != quit.end(), "the reserved name does not quit");
}

}  // namespace

void ReadSettingsChecked(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const files::SettingsRead read = files::ParseSettings(text, "fuzz.toml");
  for (const std::string& warning : read.warnings)
    Require(warning.starts_with("fuzz.toml"), "a warning without the file");
  const files::Settings& settings = read.settings;
  CheckLists(settings.bindings.keys, input::kReservedKey, input::IsBindableKey);
  CheckLists(settings.bindings.buttons, input::kReservedButton, input::IsBindableButton);
  Require(!settings.scale || (*settings.scale >= 1 && *settings.scale <= 16), "a scale out of range");
  Require(!settings.renderer || *settings.renderer == "auto" || *settings.renderer == "gpu" ||
              *settings.renderer == "surface",
          "an unknown renderer");

  // The detour through text catches a value that SettingsText drops or writes in a form
  // ParseSettings does not accept.
  const files::SettingsRead again = files::ParseSettings(files::SettingsText(settings), "fuzz.toml");
  Require(again.warnings.empty(), "the written settings give a warning");
  Require(again.settings == settings, "the written settings read back differently");
}

}  // namespace korvane::fuzz
