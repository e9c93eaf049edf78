// The player's settings file, korvane.toml: the bindings for keys and pad and the options the
// program remembers. Read once at start; written only by --write-config and the setup screen.
// A file that cannot be read or parsed, or a setting that makes no sense, is reported and
// leaves the defaults in place: a bad file never stops the game.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/bindings.h"
#include "platform/file_result.h"

namespace korvane::files {

struct Settings {
  input::Bindings bindings = input::Bindings::Defaults();
  // Options, each unset unless the file gives it; the command line wins over all of them.
  std::optional<int> scale;  // 1..16
  std::optional<bool> fullscreen;
  std::optional<std::string> renderer;  // "auto", "gpu" or "surface"
  std::optional<bool> marks;
  std::optional<bool> safeColours;
  std::optional<bool> describe;
  std::optional<std::string> verbosity;  // "brief" or "full"
  std::optional<bool> speak;
  std::optional<bool> sounds;
  std::optional<int> volume;  // 0..100

  bool operator==(const Settings&) const = default;
};

struct SettingsRead {
  Settings settings;
  // One line per problem, "FILE:LINE:COLUMN: what", in the order found.
  std::vector<std::string> warnings;
};

// Reads the text of a settings file; `source` names it in the warnings.
SettingsRead ParseSettings(std::string_view text, std::string_view source);

// Reads the file at `path`. A missing file gives the defaults without a word; a folder, an
// unreadable file or one too large to be settings gives the defaults and a warning.
SettingsRead ReadSettingsFile(const std::string& path);

// The settings as a commented file that ParseSettings reads back to the same settings.
std::string SettingsText(const Settings& settings);

enum class Overwrite { Refuse, Replace };
// Writes the settings file, making its folder if need be; the old file is replaced whole or
// not at all. With Overwrite::Refuse an existing file is left alone and reported.
platform::FileResult WriteSettingsFile(const std::string& path, const Settings& settings, Overwrite overwrite);

// Where the settings live: $XDG_CONFIG_HOME/korvane/korvane.toml, else
// ~/.config/korvane/korvane.toml; `configHome` and `home` are those variables (null when unset).
std::string DefaultSettingsPath(const char* configHome, const char* home);

}  // namespace korvane::files
