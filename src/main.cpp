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

#include "game/game.h"
#include "platform/clock.h"
#include "platform/frame.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/key_script.h"
#include "platform/headless/png_image.h"
#include "platform/kit.h"
#include "platform/random.h"
#include "save/file_system.h"

namespace {

constexpr int kUsageError = 2;

constexpr std::string_view kHelp =
    "Usage: korvane [OPTION]...\n"
    "A falling-gem puzzle: line up three equal gems in a row, a column or a diagonal.\n"
    "\n"
    "  --headless          play without a window, keys taken from --keys\n"
    "  --keys SCRIPT       keys for --headless, separated by spaces: Esc Enter Space Tab\n"
    "                      Backspace Up Down Left Right F1..F12 Home End PgUp PgDn Ins Del,\n"
    "                      or one printable character (s, S, h, ...); NAME*N repeats a key;\n"
    "                      Wait=S lets S seconds pass before the next key\n"
    "  --seed N            seed the gems with N (0..4294967295) instead of the clock\n"
    "  --screenshot FILE   with --headless: write the final screen as a PNG\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Keys in play: Left/Right move, Up cycles the gems, Down steps down (lands when resting),\n"
    "h refills the piece, F1/F2 change the board's look, s saves to korvane.sav in the\n"
    "current directory, l loads it back, Esc quits.\n"
    "Exit status: 0 after Esc or closing, 1 after a fatal error, 2 for a bad command line.\n";

struct Options {
  bool headless = false;
  std::optional<std::string> keys;
  std::optional<std::uint32_t> seed;
  std::optional<std::string> screenshot;
};

int UsageError(const std::string& message) {
  std::cerr << "korvane: " << message << " (try --help)\n";
  return kUsageError;
}

std::optional<std::uint32_t> ParseSeed(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvane;
  Options options;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string_view> inlineValue;
    if (arg.starts_with("--")) {
      if (auto eq = arg.find('='); eq != std::string_view::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    auto takesValue = arg == "--keys" || arg == "--seed" || arg == "--screenshot";
    if (inlineValue && !takesValue) return UsageError("option '" + std::string(arg) + "' takes no value");
    std::string_view value;
    if (takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return UsageError("option '" + std::string(arg) + "' needs a value");
      }
    }
    if (arg == "--help") {
      std::cout << kHelp;
      return 0;
    } else if (arg == "--version") {
      std::cout << "korvane " << KORVANE_VERSION << '\n';
      return 0;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--keys") {
      options.keys = std::string(value);
    } else if (arg == "--seed") {
      options.seed = ParseSeed(value);
      if (!options.seed) return UsageError("bad seed '" + std::string(value) + "'");
    } else if (arg == "--screenshot") {
      if (value.empty()) return UsageError("option '--screenshot' needs a file name");
      options.screenshot = std::string(value);
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
  }

  if (!options.headless) {
    if (options.keys || options.screenshot) return UsageError("--keys and --screenshot need --headless");
    std::cerr << "korvane: the window is not available yet; play with --headless --keys \"...\"\n";
    return kUsageError;
  }

  platform::ParsedScript script = platform::ParseKeyScript(options.keys.value_or(""));
  if (!script.badToken.empty()) return UsageError("bad key token '" + script.badToken + "' in --keys");

  // A save cut short by a file-size limit must fail with EFBIG, not kill the game.
  std::signal(SIGXFSZ, SIG_IGN);

  platform::Screen screen;
  platform::HeadlessHost host(std::move(script.items), platform::TimeOfDayNow());
  platform::Kit kit(screen, host);
  platform::Random random;
  game::Context context{kit, host, random, save::RealFileSystem()};
  int code = game::GameMain(context, options.seed);

  if (options.screenshot) {
    platform::IndexedFrame frame;
    platform::ComposeFrame(screen, frame);
    std::string error;
    if (!platform::WriteIndexedPng(*options.screenshot, frame, error)) {
      std::cerr << "korvane: cannot write screenshot '" << *options.screenshot << "': " << error << '\n';
      return code != 0 ? code : 1;
    }
  }
  return code;
}
