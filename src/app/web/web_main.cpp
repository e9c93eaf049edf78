// The program in the page: reads the save folder in, runs the game on the canvas, and after
// Escape shows the text screen until the player asks to play again.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/web/web_saves.h"
#include "game/game.h"
#include "hosts/web/web_host.h"
#include "platform/clock.h"
#include "platform/kit.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace {

// The page's ?seed=N: 0 and the seed, or -1 when there is none (or it is not 0..4294967295).
EM_JS(double, korvane_page_seed, (), { return Module.korvane.seed; });
EM_JS(void, korvane_set_state, (const char* state), { Module.korvane.setState(UTF8ToString(state)); });
EM_ASYNC_JS(void, korvane_wait_play_again, (), { await Module.korvane.waitPlayAgain(); });
// The page's picture options and its live region (web/access.js); off and nowhere without it.
// (Plain "==" in these bodies: the formatter splits the three-character comparison.)
EM_JS(int, korvane_page_marks, (), { return typeof KorvaneAccess == "object" && KorvaneAccess.marks ? 1 : 0; });
EM_JS(int, korvane_page_safe_colours, (),
      { return typeof KorvaneAccess == "object" && KorvaneAccess.safeColours ? 1 : 0; });
EM_JS(void, korvane_say, (const char* line), {
  if (typeof KorvaneAccess == "object") KorvaneAccess.say(UTF8ToString(line));
});

std::optional<std::uint32_t> PageSeed() {
  double seed = korvane_page_seed();
  if (seed < 0) return std::nullopt;
  return static_cast<std::uint32_t>(seed);
}

}  // namespace

// The page's "Load save from a file" (web_host.js): "" when the file's bytes are in the slot,
// else why not, in the words the page shows. The page owns the bytes.
extern "C" EMSCRIPTEN_KEEPALIVE const char* korvane_store_upload(const std::uint8_t* bytes, double length) {
  static std::string answer;
  answer = korvane::platform::StoreUploadedSave(bytes, static_cast<std::size_t>(length));
  return answer.c_str();
}

int main() {
  using namespace korvane;
  // The file system here starts with a umask that leaves new files with no permission bits.
  ::umask(022);
  platform::MountWebSaves();

  static platform::Screen screen;
  static platform::WebHost host(screen);
  static platform::WebFileSystem files;
  platform::Kit kit(screen, host);
  platform::Random random;
  save::SaveLocation saves;  // the folder kept in IndexedDB
  saves.directory = saves.shownDirectory = platform::kWebSaveDir;
  saves.source = save::SaveLocationSource::SaveDirOption;
  game::Context context{kit, host, random, files, {}, saves};
  context.picture.marks = korvane_page_marks() != 0 ? display::Marks::On : display::Marks::Off;
  context.picture.gemColours =
      korvane_page_safe_colours() != 0 ? display::GemColours::Safe : display::GemColours::Standard;
  // The page always speaks: the live region is read only by a screen reader.
  context.say = [](std::string_view line) { korvane_say(std::string(line).c_str()); };
  for (;;) {
    korvane_set_state("running");
    // Without ?seed=N the time of day seeds the gems, as in the window.
    const std::optional<std::uint32_t> seed = PageSeed();
    game::GameMain(context, seed ? *seed : platform::SeedFromTimeOfDay(host.TimeOfDay()));
    host.PresentIfNeeded();
    korvane_set_state("ended");
    korvane_wait_play_again();
    host.FlushKeys();  // what was typed on the ended screen is not the new game's
  }
}
