// The command line: one table of options, the help text made from it, and the parse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::app {

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::optional<bool> fullscreen;       // given: --fullscreen or --windowed
  int scale = 0;                        // 0: the largest that fits
  std::optional<std::string> renderer;  // "auto", "gpu" or "surface" when given
  std::optional<std::string> keys;
  std::optional<std::string> keysFile;  // --keys-file: the script read from a file
  std::optional<std::uint32_t> seed;
  std::optional<std::string> screenshot;
  std::optional<std::string> icon;
  int iconSize = 256;
  std::optional<std::string> record;
  std::optional<std::string> replay;
  bool stopBeforeEsc = false;  // a replay leaves out the recording's closing Esc
  std::optional<std::string> saveDir;
  std::optional<std::string> config;  // the settings file, instead of the usual one
  bool writeConfig = false;
  bool force = false;
  bool setup = false;
  bool howToPlay = false;                // the "How to play" card before the title, as on the first start
  bool marks = false;                    // a silhouette on each gem
  bool safeColours = false;              // the colour-safe gem colours
  bool describe = false;                 // a line of what changed after each key, on standard output
  std::optional<std::string> verbosity;  // --describe=brief|full: "brief" or "full" when given
  bool speak = false;                    // the lines said aloud
  bool terminal = false;                 // play in the terminal: keys from it, the lines to it
  bool sounds = false;                   // the sound cues
  std::optional<int> volume;             // 0..100 when given
};

struct ParseResult {
  Options options;
  std::string error;  // non-empty: a bad command line, to be reported with exit code 2
};

ParseResult ParseCommandLine(const std::vector<std::string_view>& args);

// The system whose words the help uses: the one the program is built for, chosen when it is
// compiled; a test asks for either.
enum class System { Posix, Windows };
#if defined(_WIN32)
constexpr System kThisSystem = System::Windows;
#else
constexpr System kThisSystem = System::Posix;
#endif

// The whole --help text; it ends with where the game would save now and which settings file
// it reads.
std::string HelpText(const std::string& savePath, const std::string& saveReason, const std::string& settingsPath,
                     System system = kThisSystem);

// A whole unsigned number (no sign, no spaces) of at most 32 bits.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text);

}  // namespace korvane::app
