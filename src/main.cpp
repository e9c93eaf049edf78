// The command line: picks the host and runs the game.
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/title.h"
#include "game/game.h"
#include "platform/clock.h"
#include "platform/frame.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/key_script.h"
#include "platform/headless/png_image.h"
#include "platform/kit.h"
#include "platform/random.h"
#include "platform/sdl/sdl_host.h"
#include "save/file_system.h"

namespace {

constexpr int kUsageError = 2;

// The ranges and defaults in this text are written out by hand. The checks in main and the initial
// values in Options hold the same numbers, so change them together.
constexpr std::string_view kHelp =
    "Usage: korvane [OPTION]...\n"
    "A falling-gem puzzle: line up three equal gems in a row, a column or a diagonal.\n"
    "\n"
    "  --fullscreen        start in fullscreen (Alt+Enter or F11 toggles it)\n"
    "  --scale N           open the window at N times 640x480 (1..16; default: the\n"
    "                      largest that fits the desktop; a larger one is refused)\n"
    "  --renderer PATH     how the window shows the picture: auto (default) picks by\n"
    "                      the machine, gpu draws a texture with the graphics card,\n"
    "                      surface writes the window's pixels directly\n"
    "  --headless          play without a window, keys taken from --keys\n"
    "  --keys SCRIPT       keys for --headless, separated by spaces: Esc Enter Space Tab\n"
    "                      Backspace Up Down Left Right F1..F12 Home End PgUp PgDn Ins Del,\n"
    "                      or one printable character (s, S, h, ...); NAME*N repeats a key;\n"
    "                      Wait=S lets S seconds pass before the next key\n"
    "  --seed N            seed the gems with N (0..4294967295) instead of the clock\n"
    "  --screenshot FILE   with --headless: write the final screen as a PNG\n"
    "  --icon FILE         write the program's icon as a PNG and exit\n"
    "  --icon-size N       the icon's size in pixels (16..480, default 256)\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Keys in play: Left/Right move, Up cycles the gems, Down steps down (lands when resting),\n"
    "h refills the piece, F1/F2 change the board's look, s saves to korvane.sav in the\n"
    "current directory, l loads it back, Esc quits. Any key ends the title screen.\n"
    "Window keys: Alt+Enter or F11 switches fullscreen on and off.\n"
    "Gamepad: d-pad or left stick Left/Right move, d-pad Down or A steps down,\n"
    "d-pad Up or B cycles, Y refills, the left/right shoulder buttons act as F1/F2,\n"
    "Back+A saves, Back+B loads, Back+Start quits; any button ends the title screen.\n"
    "Exit status: 0 after Esc or closing, 1 after a fatal error, 2 for a bad command line.\n";

// What the command line asked for, filled by main's loop and checked for conflicts only after the
// whole line is read. The optional members tell an option that was not given from one given with
// an empty or zero value.
struct Options {
  bool headless = false;
  bool fullscreen = false;
  // 0 means no --scale was given; the parser accepts only 1..16, so it can't be mistaken for a
  // real value.
  int scale = 0;
  korvane::platform::PresentPath renderer = korvane::platform::PresentPath::Auto;
  // Needed beside renderer because "--renderer auto" stores the same value as the default, yet
  // must still be refused with --headless.
  bool rendererGiven = false;
  std::optional<std::string> keys;
  std::optional<std::uint32_t> seed;
  std::optional<std::string> screenshot;
  std::optional<std::string> icon;
  int iconSize = 256;
};

// Returns the exit status so that a caller can report and leave in one return statement.
int UsageError(const std::string& message) {
  std::cerr << "korvane: " << message << " (try --help)\n";
  return kUsageError;
}

// Reads a whole decimal number of 32 bits; --scale and --icon-size use it too and add their own
// ranges. "4294967295" is accepted, "4294967296" fails as out of range, and "12x" fails because
// the parse stops before the end. A sign or a leading space is refused as well.
std::optional<std::uint32_t> ParseSeed(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Draws the gem into a Screen of its own through a headless host with no keys, so no window is
// needed. The display is initialised before the drawing, and the frame is composed after it,
// because the PNG is made from the composed frame. Returns the process's exit status.
int WriteIcon(const std::string& path, int size) {
  using namespace korvane;
  platform::Screen screen;
  platform::HeadlessHost host({}, 0.0);
  platform::Kit kit(screen, host);
  display::Settings settings;
  display::PaletteBuffer palette{};
  display::InitDisplay(settings, palette, kit);
  display::DrawGemIcon(kit, size);
  platform::IndexedFrame frame;
  platform::ComposeFrame(screen, frame);
  std::string error;
  if (!platform::WriteIconPng(path, frame, size, error)) {
    std::cerr << "korvane: cannot write icon '" << path << "': " << error << '\n';
    return 1;
  }
  return 0;
}

// The window's icon: the program's gem, as 0xAARRGGBB pixels with colour 0 transparent.
std::vector<std::uint32_t> IconPixels(int size) {
  using namespace korvane;
  platform::Screen screen;
  platform::HeadlessHost host({}, 0.0);
  platform::Kit kit(screen, host);
  display::Settings settings;
  display::PaletteBuffer palette{};
  display::InitDisplay(settings, palette, kit);
  display::DrawGemIcon(kit, size);
  platform::IndexedFrame frame;
  platform::ComposeFrame(screen, frame);
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The icon is the top left corner of a full frame, so rows here step by kScreenWidth, while
      // those of argb step by size. This is why size can't exceed the frame's 480 rows.
      std::uint8_t index = frame.indices[static_cast<std::size_t>(y * platform::kScreenWidth + x)];
      const platform::Rgb& c = frame.colours[index];
      // Colour 0 loses only its alpha and keeps its red, green and blue. Any other index is
      // opaque: r 255, g 128, b 0 gives 0xFFFF8000.
      argb[static_cast<std::size_t>(y * size + x)] =
          (index == 0 ? 0u : 0xFF000000u) | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
    }
  }
  return argb;
}

// Opens the window and runs the game in it, returning the exit status. The screen is declared
// before the host, and the host before the kit, so each is destroyed before what it was built on.
int PlayInWindow(const Options& options) {
  using namespace korvane;
  platform::Screen screen;
  constexpr int kIconSize = 64;
  // The icon's pixels and its side length travel separately, so both must come from the same
  // kIconSize.
  platform::WindowOptions window{options.scale,
                                 options.fullscreen ? platform::WindowStart::Fullscreen : platform::WindowStart::Windowed,
                                 options.renderer, IconPixels(kIconSize), kIconSize};
  platform::OpenFailure failure;
  std::unique_ptr<platform::SdlHost> host = platform::SdlHost::Open(screen, window, failure);
  if (!host) {
    // A scale too large for the desktop is the user's choice of option, so it exits with 2 like
    // any bad command line; other failures to open exit with 1.
    if (failure.kind == platform::OpenFailure::Kind::ScaleTooLarge) return UsageError(failure.message);
    std::cerr << "korvane: cannot open a window: " << failure.message << "; to play without one, use --headless\n";
    return 1;
  }
  platform::Kit kit(screen, *host);
  platform::Random random;
  // The seed is passed on as an optional, so the game can tell "no seed" from a seed of 0.
  game::Context context{kit, *host, random, save::RealFileSystem()};
  return game::GameMain(context, options.seed);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvane;
  Options options;
  // The program name is skipped. The views point into argv, so text kept in Options is copied to a
  // string.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string_view> inlineValue;
    if (arg.starts_with("--")) {
      // Only the first '=' splits, so a value may contain more of them: "--keys=Wait=2" gives the
      // option "--keys" and the value "Wait=2".
      if (auto eq = arg.find('='); eq != std::string_view::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    // An option that takes a value must be listed here as well as have a branch below; without
    // this its value would stay empty and the next argument would be read as an option.
    auto takesValue = arg == "--keys" || arg == "--seed" || arg == "--screenshot" || arg == "--scale" || arg == "--icon" ||
                      arg == "--icon-size" || arg == "--renderer";
    if (inlineValue && !takesValue) return UsageError("option '" + std::string(arg) + "' takes no value");
    std::string_view value;
    if (takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, and advancing i keeps the loop from
        // reading it again as an option.
        value = args[++i];
      } else {
        return UsageError("option '" + std::string(arg) + "' needs a value");
      }
    }
    // Help and version act as soon as they are reached: errors before them have already returned,
    // and arguments after them are not looked at.
    if (arg == "--help") {
      std::cout << kHelp;
      return 0;
    } else if (arg == "--version") {
      std::cout << "korvane " << KORVANE_VERSION << '\n';
      return 0;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--scale") {
      std::optional<std::uint32_t> scale = ParseSeed(value);
      // The range is checked while the number is still unsigned, so the conversion to int can't
      // overflow.
      if (!scale || *scale < 1 || *scale > 16) return UsageError("bad scale '" + std::string(value) + "'");
      options.scale = static_cast<int>(*scale);
    } else if (arg == "--renderer") {
      std::optional<platform::PresentPath> renderer = platform::PresentPathFromName(value);
      if (!renderer) return UsageError("bad renderer '" + std::string(value) + "' (auto, gpu or surface)");
      options.renderer = *renderer;
      options.rendererGiven = true;
    } else if (arg == "--keys") {
      options.keys = std::string(value);
    } else if (arg == "--seed") {
      // A repeated option overwrites the earlier one, so the last seed counts.
      options.seed = ParseSeed(value);
      if (!options.seed) return UsageError("bad seed '" + std::string(value) + "'");
    } else if (arg == "--icon") {
      if (value.empty()) return UsageError("option '--icon' needs a file name");
      options.icon = std::string(value);
    } else if (arg == "--icon-size") {
      std::optional<std::uint32_t> size = ParseSeed(value);
      // The upper limit is the height of the frame the icon is drawn in.
      if (!size || *size < 16 || *size > 480) return UsageError("bad icon size '" + std::string(value) + "'");
      options.iconSize = static_cast<int>(*size);
    } else if (arg == "--screenshot") {
      if (value.empty()) return UsageError("option '--screenshot' needs a file name");
      options.screenshot = std::string(value);
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
  }

  // Waits until the loop is done so that --icon-size may come before or after --icon. It also
  // comes before the window and headless checks, so those options don't matter when an icon is
  // asked for.
  if (options.icon) return WriteIcon(*options.icon, options.iconSize);

  // A save cut short by a file-size limit must fail with EFBIG, not kill the game.
  std::signal(SIGXFSZ, SIG_IGN);

  if (!options.headless) {
    // These test whether the options were given, not what they hold, so even an empty --keys is
    // refused here.
    if (options.keys || options.screenshot) return UsageError("--keys and --screenshot need --headless");
    return PlayInWindow(options);
  }
  if (options.fullscreen || options.scale != 0 || options.rendererGiven) {
    return UsageError("--fullscreen, --scale and --renderer need a window, not --headless");
  }

  // Without --keys the script is parsed from an empty string.
  platform::ParsedScript script = platform::ParseKeyScript(options.keys.value_or(""));
  if (!script.badToken.empty()) return UsageError("bad key token '" + script.badToken + "' in --keys");

  platform::Screen screen;
  // The items are moved out of the script, so it must not be read for them after this.
  platform::HeadlessHost host(std::move(script.items), platform::TimeOfDayNow());
  platform::Kit kit(screen, host);
  platform::Random random;
  game::Context context{kit, host, random, save::RealFileSystem()};
  int code = game::GameMain(context, options.seed);

  // The game has returned by now, so the composed frame is the last state of the screen, whatever
  // the exit status.
  if (options.screenshot) {
    platform::IndexedFrame frame;
    platform::ComposeFrame(screen, frame);
    std::string error;
    if (!platform::WriteIndexedPng(*options.screenshot, frame, error)) {
      std::cerr << "korvane: cannot write screenshot '" << *options.screenshot << "': " << error << '\n';
      // The game's own failure status is kept; a failed screenshot only turns a 0 into 1.
      return code != 0 ? code : 1;
    }
  }
  return code;
}
