// The options table and the help text.
#include "app/native/cli.h"

#include <charconv>
#include <functional>

#include "files/recording.h"

namespace korvane::app {

namespace {

// Each row serves both halves of the program's command line: ParseCommandLine finds it by name,
// works out where its value comes from, and calls take, which stores the value in Options or
// returns the error that ends the parse. HelpText walks the same rows in order, so a row added to
// the table is accepted and described at once, in the place where it stands. The views point at
// string literals, which outlive the table.
struct Option {
  std::string_view name;
  // An empty placeholder also makes the parser refuse --name=value. With a placeholder, the value
  // comes after the = or else from the next argument, unless valueOptional is set.
  std::string_view value;  // the value's placeholder in the help; empty: the option takes none
  std::string_view help;   // the help text; lines after the first are indented under it
  // Takes the value into the options; returns an error, or "" when it is good.
  std::function<std::string(Options&, std::string_view)> take;
  // The value may be left out, and is given only as --name=value.
  bool valueOptional = false;
};

// "bad scale '0' (1 to 16)": the value refused, and what would be taken.
std::string Bad(std::string_view what, std::string_view value, std::string_view range) {
  // The result is never empty, whatever the arguments, so the parser cannot take it for the ""
  // that means success.
  return "bad " + std::string(what) + " '" + std::string(value) + "' (" + std::string(range) + ")";
}

// The one short option: -h is --help, as people type it out of habit.
constexpr std::string_view kShortHelp = "-h";

// An empty name can arrive as --record= or as an empty argument. Both count as a value for the
// parser, so the row that wants a file has to refuse them itself.
std::string NeedsName(std::string_view option, std::string_view value) {
  return value.empty() ? "option '" + std::string(option) + "' needs a file name" : "";
}

// The table is built on the first call and lives until the program exits, so a pointer to one of
// its rows stays good after the call.
const std::vector<Option>& Table() {
  static const std::vector<Option> table = {
      {"--fullscreen", "", "start in fullscreen (Alt+Enter or F11 toggles it)",
       [](Options& o, std::string_view) {
         // This option and --windowed write the same optional, so the later of the two wins. With
         // neither given it stays unset, which is different from false.
         o.fullscreen = true;
         return std::string();
       }},
      {"--windowed", "", "start in a window, even when the settings say fullscreen",
       [](Options& o, std::string_view) {
         o.fullscreen = false;
         return std::string();
       }},
      {"--scale", "N",
       "open the window at N times 640x480 (1..16; default: the\nlargest that fits the desktop; a larger one is "
       "refused)",
       [](Options& o, std::string_view v) {
         // ParseUnsigned has already refused signs, spaces and trailing letters, so -1 and 2x fail
         // here along with 0 and 17.
         auto n = ParseUnsigned(v);
         if (!n || *n < 1 || *n > 16) return Bad("scale", v, "1 to 16");
         // Only 1 to 16 get this far, so the cast loses nothing and 0 keeps its meaning of no
         // scale given.
         o.scale = static_cast<int>(*n);
         return std::string();
       }},
      {"--renderer", "auto|gpu|surface",
       "how the window shows the picture: auto (default) picks by\nthe machine, gpu draws a texture with the graphics "
       "card,\n"
       "surface writes the window's pixels directly",
       [](Options& o, std::string_view v) {
         // The match is exact: GPU in capitals is refused, and so is the empty value of
         // --renderer=.
         if (v != "auto" && v != "gpu" && v != "surface")
           return "bad renderer '" + std::string(v) + "' (auto, gpu or surface)";
         o.renderer = std::string(v);
         return std::string();
       }},
      {"--headless", "", "play without a window, keys taken from --keys or --replay",
       [](Options& o, std::string_view) {
         o.headless = true;
         return std::string();
       }},
      {"--keys", "SCRIPT",
       "keys for --headless, separated by spaces: Esc Enter Space Tab\nBackspace Up Down Left Right F1..F12 Home End "
       "PgUp PgDn Ins Del,\ncombinations such as Alt+h or Ctrl+Left, one printable character\n(s, S, h, ...) or a "
       "keypad key (KP0..KP9, KP+, KPEnter, ...);\nNAME*N repeats a key; Wait=S lets S seconds pass before the next\n"
       "key; at most 1000000 keys in all; with --config, the keys pressed",
       [](Options& o, std::string_view v) {
         // The script is stored unread, so mistakes in it are not reported by this parse. An empty
         // script is accepted and counts as given, unlike the empty file names below.
         o.keys = std::string(v);
         return std::string();
       }},
      {"--keys-file", "FILE",
       "the key script of --keys read from FILE (spaces and line breaks\nseparate keys), for scripts longer than a "
       "command line takes",
       [](Options& o, std::string_view v) {
         // The value is stored before it is checked, so after an error the options may already be
         // altered. A caller has to look at the error first.
         o.keysFile = std::string(v);
         return NeedsName("--keys-file", v);
       }},
      {"--seed", "N", "seed the gems with N (0..4294967295) instead of the clock",
       [](Options& o, std::string_view v) {
         // The range needs no test of its own, because it is exactly what 32 bits hold: 4294967296
         // overflows and comes back empty. The check asks whether there is a value, not whether it
         // is non-zero, since 0 is a good seed.
         o.seed = ParseUnsigned(v);
         return o.seed ? std::string() : Bad("seed", v, "0 to 4294967295");
       }},
      {"--screenshot", "FILE", "with --headless: write the final screen as a PNG",
       [](Options& o, std::string_view v) {
         o.screenshot = std::string(v);
         return NeedsName("--screenshot", v);
       }},
      {"--record", "FILE", "write the seed and every key the game takes to FILE, to replay\nthe game later",
       [](Options& o, std::string_view v) {
         o.record = std::string(v);
         return NeedsName("--record", v);
       }},
      {"--replay", "FILE",
       "play a recording back, in the window or with --headless; its saves\ngo to a fresh temporary folder, which "
       "starts with the save the\nrecording started with, unless --save-dir names one, so a replay\nnever touches "
       "yours",
       [](Options& o, std::string_view v) {
         o.replay = std::string(v);
         return NeedsName("--replay", v);
       }},
      {"--stop-before-esc", "",
       "with --replay: leave out the Esc that ended the recorded game, so\nthe replay ends on the last picture of "
       "play (for --screenshot)",
       [](Options& o, std::string_view) {
         o.stopBeforeEsc = true;
         return std::string();
       }},
      {"--marks", "", "draw a shape of its own on each gem colour, to tell them apart\nwithout colour",
       [](Options& o, std::string_view) {
         o.marks = true;
         return std::string();
       }},
      {"--safe-colours", "", "gem colours chosen to stay apart with a colour-vision deficiency",
       [](Options& o, std::string_view) {
         o.safeColours = true;
         return std::string();
       }},
      {"--describe", "brief|full",
       "after each key, print a line of what changed to standard output,\nfor a screen reader: brief (the default) "
       "says only the row or\ncolumn for a step of the piece, full says everything each time; c\nreads the piece's "
       "column and the row it would land on, b the whole\nboard column by column",
       [](Options& o, std::string_view v) {
         // Plain --describe leaves the verbosity alone, so --describe=full followed by --describe
         // still has full.
         o.describe = true;
         // The parser hands over "" both for --describe and for --describe=, so the two mean the
         // same.
         if (v.empty()) return std::string();
         if (v != "brief" && v != "full") return Bad("description", v, "brief or full");
         o.verbosity = std::string(v);
         return std::string();
       },
       true},
      {"--speak", "", "say the same lines aloud through the speech service\n(Speech Dispatcher)",
       [](Options& o, std::string_view) {
         o.speak = true;
         return std::string();
       }},
      {"--sounds", "",
       "sound cues: a tone for each column the piece moves to, a click\nagainst a wall, a thud on landing, a rising "
       "chime for each triple;\nm mutes them and brings them back",
       [](Options& o, std::string_view) {
         o.sounds = true;
         return std::string();
       }},
      {"--volume", "N", "the sound cues' volume, 0 to 100 (default 70)",
       [](Options& o, std::string_view v) {
         // 0 is a good volume, so only the upper end needs a test.
         auto n = ParseUnsigned(v);
         if (!n || *n > 100) return Bad("volume", v, "0 to 100");
         o.volume = static_cast<int>(*n);
         return std::string();
       }},
      {"--terminal", "",
       "play in this terminal, without a window: keys from it, the lines\nof --describe printed in it for a screen "
       "reader or a braille\ndisplay",
       [](Options& o, std::string_view) {
         o.terminal = true;
         return std::string();
       }},
      {"--save-dir", "DIR",
       "keep korvane.sav in the folder DIR, which must exist (default: a\nkorvane.sav already in the current "
       "directory, else\n@DATA_FOLDER@)",
       [](Options& o, std::string_view v) {
         o.saveDir = std::string(v);
         // Only an empty name is refused here; whether the folder exists is not looked up during
         // the parse.
         return v.empty() ? std::string("option '--save-dir' needs a folder") : std::string();
       }},
      {"--config", "FILE",
       "read the settings (keys, pad buttons, options) from FILE instead\nof the usual file named below; --headless "
       "reads settings only\nfrom a file named here",
       [](Options& o, std::string_view v) {
         o.config = std::string(v);
         return NeedsName("--config", v);
       }},
      {"--write-config", "",
       "write the settings file with the defaults, commented, and exit;\nan existing file is "
       "kept unless --force is given too",
       [](Options& o, std::string_view) {
         o.writeConfig = true;
         return std::string();
       }},
      {"--force", "", "with --write-config: replace an existing settings file",
       [](Options& o, std::string_view) {
         o.force = true;
         return std::string();
       }},
      {"--setup", "",
       "open the setup screen: bind each command to keys and pad buttons,\nthen save them to the "
       "settings file",
       [](Options& o, std::string_view) {
         o.setup = true;
         return std::string();
       }},
      {"--how-to-play", "",
       "show the \"How to play\" card (the keys, the pad, the panel's words,\nwhere the game saves) before the "
       "title, as on the first start",
       [](Options& o, std::string_view) {
         o.howToPlay = true;
         return std::string();
       }},
      {"--icon", "FILE", "write the program's icon as a PNG and exit",
       [](Options& o, std::string_view v) {
         o.icon = std::string(v);
         return NeedsName("--icon", v);
       }},
      {"--icon-size", "N", "the icon's size in pixels (16..512, default 256)",
       [](Options& o, std::string_view v) {
         // The size is stored on its own and does not ask for an icon; without this option
         // iconSize keeps its default of 256.
         auto n = ParseUnsigned(v);
         if (!n || *n < 16 || *n > 512) return Bad("icon size", v, "16 to 512");
         o.iconSize = static_cast<int>(*n);
         return std::string();
       }},
      {"--help", "", "show this help and exit",
       [](Options& o, std::string_view) {
         // The parse goes on after --help, so a bad option later on the line still ends in an
         // error.
         o.help = true;
         return std::string();
       }},
      {"--version", "", "show the version and exit",
       [](Options& o, std::string_view) {
         o.version = true;
         return std::string();
       }},
  };
  return table;
}

// The words that differ between the systems: where the data folder is, how a game is stopped,
// where the log goes and which program a console runs. The --save-dir help names the data
// folder where it says kDataFolderMark.
constexpr std::string_view kDataFolderMark = "@DATA_FOLDER@";
// The words for both systems are built into every program, and HelpText picks one set at run time.
// The initialisers below go by position, so a new or moved field has to be matched in both.
struct SystemWords {
  std::string_view dataFolder;
  std::string_view stops;   // the ends of a game that count as Esc, for the exit status
  std::string_view extras;  // lines after the exit status, each ending in a line break
};
constexpr SystemWords kPosixWords = {
    "$XDG_DATA_HOME/korvane, else ~/.local/share/korvane",
    "Esc, closing the window, SIGTERM, SIGINT or SIGHUP",
    "",
};
// The last line of the extras must keep its line break: the text that follows starts with another
// one, and the two together make the blank line before the save path.
constexpr SystemWords kWindowsWords = {
    "%APPDATA%\\Korvane",
    "Esc, closing the window, Ctrl+C or Ctrl+Break",
    "Failures the game reports when started from the desktop go to\n"
    "%LOCALAPPDATA%\\Korvane\\korvane.log. In a command prompt \"korvane\" runs korvane.com,\n"
    "which prints there (--help, --describe, --headless); korvane.exe is the same game\n"
    "without a console, for the desktop and the Start menu, and shows its errors in a box.\n",
};

}  // namespace

// Takes decimal digits only, whatever the locale, and never throws. Leading zeros are accepted, so
// 007 gives 7.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit and still reports success, so 12x
  // would pass as 12 without the test of the end. The error covers text that does not start with a
  // digit and numbers above 4294967295.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The arguments must come without the program's name, since the first one is parsed like the rest
// and a bare word is an unknown option. They are applied from left to right, a later value
// replacing an earlier one, and the first error ends the parse. Each row sees only its own option,
// so combinations such as --force without --write-config are accepted here.
ParseResult ParseCommandLine(const std::vector<std::string_view>& args) {
  ParseResult result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == kShortHelp) arg = "--help";
    // Being unset tells --keys with no = from --keys=, which gives an empty value and must not
    // take the next argument.
    std::optional<std::string_view> inlineValue;
    if (arg.starts_with("--")) {
      // Only the first = splits, so a value may hold more of them: --save-dir=a=b gives the folder
      // a=b.
      if (auto eq = arg.find('='); eq != std::string_view::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    const Option* option = nullptr;
    // Names have to match whole, with no abbreviations. The search runs to the end of the table,
    // so names must be unique: of two equal ones the last would be used.
    for (const Option& candidate : Table()) {
      if (candidate.name == arg) option = &candidate;
    }
    if (option == nullptr) {
      result.error = "unknown option '" + std::string(arg) + "'";
      return result;
    }
    std::string_view value;
    // This case has to come first. Such a row has a placeholder too, and would otherwise take the
    // next argument as its value. In "--describe full" the word full is therefore parsed as an
    // option of its own and refused.
    if (option->valueOptional) {
      value = inlineValue.value_or("");
    } else if (option->value.empty()) {
      if (inlineValue) {
        result.error = "option '" + std::string(arg) + "' takes no value";
        return result;
      }
    } else if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is taken as it stands, even when it starts with dashes: "--keys
      // --headless" makes --headless the script. Moving i on keeps the loop from parsing it again.
      value = args[++i];
    } else {
      result.error = "option '" + std::string(arg) + "' needs a value";
      return result;
    }
    // The value is only a view into the arguments, but the rows copy it into strings or numbers,
    // so the result does not depend on args afterwards.
    result.error = option->take(result.options, value);
    if (!result.error.empty()) return result;
  }
  return result;
}

std::string HelpText(const std::string& savePath, const std::string& saveReason, const std::string& settingsPath,
                     System system) {
  const SystemWords& words = system == System::Windows ? kWindowsWords : kPosixWords;
  std::string text =
      "Usage: korvane [OPTION]...\n"
      "A falling-gem puzzle: line up three equal gems in a row, a column or a diagonal.\n"
      "\n";
  // The help starts in this column. A head may have up to 20 characters, which leaves at least two
  // spaces after it: "  --seed N" has 10 and gets 12.
  constexpr std::size_t kColumn = 22;
  for (const Option& option : Table()) {
    std::string head = option.name == "--help" ? "  " + std::string(kShortHelp) + ", " : "  ";
    head += option.name;
    if (option.valueOptional) {
      head += "[=" + std::string(option.value) + "]";
    } else if (!option.value.empty()) {
      head += ' ';
      head += option.value;
    }
    std::string helpText(option.help);
    // The row's text is a literal, so the folder is put into a copy, before the text is split into
    // lines. Only the first mark in a row is replaced.
    if (std::size_t mark = helpText.find(kDataFolderMark); mark != std::string::npos) {
      helpText.replace(mark, kDataFolderMark.size(), words.dataFolder);
    }
    std::string_view help = helpText;
    bool first = true;
    // A head too wide for the column stands on a line of its own, the help under it.
    if (head.size() + 2 > kColumn) {
      // "  --describe[=brief|full]" has 25 characters and goes this way. With first cleared, all
      // its help lines are indented by blanks.
      text += head + '\n';
      first = false;
    }
    // This pads a short head but would cut a wide one, so it must come after the wide head has
    // been written.
    head.resize(kColumn, ' ');
    while (!help.empty()) {
      std::size_t newline = help.find('\n');
      text += first ? head : std::string(kColumn, ' ');
      // When no line break is left, newline is npos and substr takes the whole rest, after which
      // the loop ends. Lines are not wrapped here; their width is set by the breaks in the table.
      text += help.substr(0, newline);
      text += '\n';
      first = false;
      if (newline == std::string_view::npos) break;
      help.remove_prefix(newline + 1);
    }
  }
  // The key list below is fixed text and names the default bindings only; a changed default
  // command has to be changed here by hand.
  text +=
      "\n"
      "Keys in play: Left/Right move, Up cycles the gems, Down steps down (lands when resting),\n"
      "h refills the piece, F1/F2 change the board's look, s saves to korvane.sav, l loads it\n"
      "back, Esc quits. With --describe, --speak or --terminal, c reads the column under the\n"
      "piece and b the whole board (no commands of the game: they change nothing). Any key\n"
      "ends the title screen. These and the pad's buttons are the defaults: korvane --setup\n"
      "or the settings file binds each command to other keys and buttons; Esc, and\n"
      "Back+Start on a pad, always quit.\n"
      "Window keys: Alt+Enter or F11 switches fullscreen on and off.\n"
      "Gamepad: d-pad or left stick Left/Right move, d-pad Down or A steps down,\n"
      "d-pad Up or B cycles, Y refills, the left/right shoulder buttons act as F1/F2,\n"
      "Back+A saves, Back+B loads, Back+Start quits; any button ends the title screen.\n"
      "Nothing falls by itself, there is no timer and no end: the game goes on until Esc. When the\n"
      "middle column is full, each new piece lands over the gems there. The first start of the\n"
      "window shows a \"How to play\" card before the title; --how-to-play shows it again.\n"
      "Exit status: 0 after " +
      std::string(words.stops) +
      "; 1 after a fatal\n"
      "error; 2 for a bad command line, key script or recording.\n" +
      std::string(words.extras) +
      "\n"
      "The game saves to " +
      savePath + " (" + saveReason +
      ").\n"
      "It reads its settings from " +
      settingsPath + ".\n";
  return text;
}

}  // namespace korvane::app
