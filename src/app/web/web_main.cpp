// The program in the page: reads the save folder in, runs the game on the canvas, and after
// Escape shows the text screen until the player asks to play again. Each game is recorded as
// it goes, in the native format; a recording the page is given plays on the canvas instead,
// with a save folder of its own.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/web/web_saves.h"
#include "files/recording.h"
#include "files/safe_file.h"
#include "game/game.h"
#include "game/panel.h"
#include "hosts/web/web_host.h"
#include "input/commands.h"
#include "input/keys.h"
#include "platform/clock.h"
#include "platform/kit.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "save/file_system.h"
#include "save/save_file.h"

namespace {

// The page's ?seed=N: 0 and the seed, or -1 when there is none (or it is not 0..4294967295).
EM_JS(double, korvane_page_seed, (), { return Module.korvane.seed; });
EM_JS(void, korvane_set_state, (const char* state), { Module.korvane.setGameState(UTF8ToString(state)); });
EM_ASYNC_JS(void, korvane_wait_play_again, (), { await Module.korvane.waitPlayAgain(); });
// The page's picture options and its live region (web/access.js); off and nowhere without it.
// (Plain "==" in these bodies: the formatter splits the three-character comparison.)
EM_JS(int, korvane_page_marks, (), { return typeof KorvaneAccess == "object" && KorvaneAccess.marks ? 1 : 0; });
EM_JS(int, korvane_page_safe_colours, (),
      { return typeof KorvaneAccess == "object" && KorvaneAccess.safeColours ? 1 : 0; });
EM_JS(int, korvane_page_full, (), { return typeof KorvaneAccess == "object" && KorvaneAccess.full ? 1 : 0; });
EM_JS(int, korvane_page_sounds, (), { return typeof KorvaneAccess == "object" && KorvaneAccess.sounds ? 1 : 0; });
// The cues of one step, as pairs of kind and step.
EM_JS(void, korvane_cues, (const int* pairs, int count), {
  const list = [];
  for (let i = 0; i < count; i++) list.push([ HEAP32[(pairs >> 2) + 2 * i], HEAP32[(pairs >> 2) + 2 * i + 1] ]);
  if (typeof KorvaneAccess == "object") KorvaneAccess.play(list);
});
EM_JS(void, korvane_say, (const char* line), {
  if (typeof KorvaneAccess == "object") KorvaneAccess.say(UTF8ToString(line));
});

// The panel's figures, for the page's score text.
EM_JS(void, korvane_score_shown, (double points, double triples, double average, int hasAverage),
      { Module.korvane.scoreShown(points, triples, average, hasAverage != 0); });

// Where the page finds this game's recording (web_host.js reads it for "Download recording"),
// where it puts one to watch, and the folder a watched game saves in: never the player's.
constexpr const char* kRecordingDir = "/recordings";
constexpr const char* kRecordingPath = "/recordings/korvane.rec";
constexpr const char* kWatchDir = "/watch";
constexpr const char* kWatchPath = "/watch/korvane.rec";
constexpr const char* kWatchSaveDir = "/watch-saves";

std::optional<std::uint32_t> PageSeed() {
  double seed = korvane_page_seed();
  if (seed < 0) return std::nullopt;
  return static_cast<std::uint32_t>(seed);
}

// The korvane.sav a game starts with, for its recording to carry, read as the game's own load
// reads it: its bytes, that there is none, or that the save layer refuses it.
korvane::files::RecordedSave SaveAtStart(const korvane::save::SaveLocation& location) {
  using korvane::files::RecordedSave;
  std::vector<std::uint8_t> bytes;
  const korvane::save::FileResult read = korvane::save::ReadSaveFile(korvane::save::RealFileSystem(), location, bytes);
  if (read) return RecordedSave{true, std::move(bytes), false};
  if (read.error == ENOENT) return RecordedSave{false, {}, false};
  return RecordedSave{true, {}, true};
}

// Puts a watched recording's save in its folder through the safe writer, or leaves the folder
// without one; a save the recorded game refused becomes a folder in its place, which the save
// layer refuses the same way.
bool PutWatchedSave(const std::optional<korvane::files::RecordedSave>& save) {
  const std::string path = std::string(kWatchSaveDir) + "/korvane.sav";
  if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
  if (!save || !save->exists) return true;
  if (save->refused) return ::mkdir(path.c_str(), 0700) == 0;
  korvane::files::SafeWrite how;
  how.durability = korvane::files::Durability::Unsynced;  // in memory only
  const std::string_view bytes(reinterpret_cast<const char*>(save->bytes.data()), save->bytes.size());
  return static_cast<bool>(korvane::files::WriteFileSafely(path, bytes, how));
}

// The picture options as a recording names them, and back.
std::vector<std::string> PictureWords(const korvane::display::PictureOptions& picture) {
  std::vector<std::string> words;
  if (picture.marks == korvane::display::Marks::On) words.emplace_back(korvane::files::kPictureMarks);
  if (picture.gemColours == korvane::display::GemColours::Safe) {
    words.emplace_back(korvane::files::kPictureSafeColours);
  }
  return words;
}
korvane::display::PictureOptions PictureOfWords(const std::vector<std::string>& words) {
  korvane::display::PictureOptions picture;
  for (const std::string& word : words) {
    if (word == korvane::files::kPictureMarks) picture.marks = korvane::display::Marks::On;
    if (word == korvane::files::kPictureSafeColours) picture.gemColours = korvane::display::GemColours::Safe;
  }
  return picture;
}

// A recording being watched: the replay's keys, counted as the game takes them, so the page
// hears when the last one has been played ("watched"); the player's keys are dropped by the
// page meanwhile.
class WatchHost final : public korvane::platform::Host {
 public:
  WatchHost(korvane::platform::Host& replay, std::size_t keys) : replay_(replay), keys_(keys) {}
  void WaitRetrace() override { replay_.WaitRetrace(); }
  std::string PollKey() override {
    std::string key = replay_.PollKey();
    if (!key.empty() && given_ < keys_) ++given_;
    return key;
  }
  void FlushKeys() override { replay_.FlushKeys(); }
  void WaitForKey() override {
    if (given_ == keys_ && !told_) {
      told_ = true;
      korvane_set_state("watched");
    }
    replay_.WaitForKey();
  }
  double TimeOfDay() override { return replay_.TimeOfDay(); }
  void Sleep(double seconds) override { replay_.Sleep(seconds); }
  std::uint64_t RetraceCount() const override { return replay_.RetraceCount(); }

 private:
  korvane::platform::Host& replay_;
  std::size_t keys_;
  std::size_t given_ = 0;
  bool told_ = false;
};

korvane::hosts::web::WebHost* gameHost = nullptr;

// The game as the page stops it, for a recording to watch or a new game: the page builds no
// exceptions, so the stop is a way out the game itself takes. Once the page has asked for it,
// every wait passes at once, time runs on an hour a look so every pause is over, and every
// look at the keys finds Escape, which each screen of the game takes as a key (the title and
// every "press a key" prompt go on) and the key loop as the end of the game, nothing saved.
// None of it reaches the host below: a recording ends where the stop came, and nothing more
// is shown, said or sounded.
class StoppingHost final : public korvane::platform::Host {
 public:
  StoppingHost(korvane::platform::Host& inner, const korvane::hosts::web::WebHost& page) : inner_(inner), page_(page) {}
  void WaitRetrace() override {
    if (!Stopping()) inner_.WaitRetrace();
  }
  std::string PollKey() override { return Stopping() ? QuitKey() : inner_.PollKey(); }
  void FlushKeys() override {
    if (!Stopping()) inner_.FlushKeys();
  }
  void WaitForKey() override {
    if (!Stopping()) inner_.WaitForKey();
  }
  double TimeOfDay() override {
    if (!Stopping()) return time_ = inner_.TimeOfDay();
    time_ += 3600;
    if (time_ >= 86400) time_ -= 86400;
    return time_;
  }
  void Sleep(double seconds) override {
    if (!Stopping()) inner_.Sleep(seconds);
  }
  void GameSaved() override {
    if (!Stopping()) inner_.GameSaved();
  }
  std::uint64_t RetraceCount() const override { return inner_.RetraceCount(); }
  std::uint64_t SkipIdlePeriods(std::uint64_t period) override {
    return Stopping() ? 0 : inner_.SkipIdlePeriods(period);
  }

 private:
  bool Stopping() const { return page_.StopRequested(); }
  static const std::string& QuitKey() {
    static const std::string key =
        korvane::input::KeyFromName(korvane::input::InfoOf(korvane::input::Command::Quit).keys.front()).value();
    return key;
  }

  korvane::platform::Host& inner_;
  const korvane::hosts::web::WebHost& page_;
  double time_ = 0;
};

// The player's game, recorded from the first moment it could take a key: the title's first
// frame comes before that. The recording starts from the save as it is then, and nothing in
// the game reads the save before a key, so the save folder is needed only from there on.
class StartedRecordingHost final : public korvane::platform::Host {
 public:
  using Start = std::function<std::unique_ptr<korvane::files::RecordingWriter>()>;
  StartedRecordingHost(korvane::platform::Host& inner, Start start) : inner_(inner), start_(std::move(start)) {}
  void WaitRetrace() override { inner_.WaitRetrace(); }
  std::string PollKey() override {
    Started();
    return recording_ ? recording_->PollKey() : inner_.PollKey();
  }
  void FlushKeys() override {
    Started();
    inner_.FlushKeys();
  }
  void WaitForKey() override {
    Started();
    inner_.WaitForKey();
  }
  double TimeOfDay() override { return inner_.TimeOfDay(); }
  void Sleep(double seconds) override { inner_.Sleep(seconds); }
  void GameSaved() override { inner_.GameSaved(); }
  std::uint64_t RetraceCount() const override { return inner_.RetraceCount(); }
  std::uint64_t SkipIdlePeriods(std::uint64_t period) override { return inner_.SkipIdlePeriods(period); }

  // The recording's end, once the game is over.
  void Finish() {
    Started();
    if (writer_) writer_->Finish();
  }

 private:
  void Started() {
    if (started_) return;
    started_ = true;
    writer_ = start_();
    if (writer_) recording_.emplace(inner_, *writer_);
  }

  korvane::platform::Host& inner_;
  Start start_;
  bool started_ = false;
  std::unique_ptr<korvane::files::RecordingWriter> writer_;
  std::optional<korvane::files::RecordingHost> recording_;
};

void ShowFigures(const korvane::game::PanelFigures& figures) {
  if (gameHost->StopRequested()) return;
  korvane_score_shown(figures.points, figures.triples, figures.average ? static_cast<double>(*figures.average) : 0,
                      figures.average ? 1 : 0);
}

// The recording the page asked to watch, until its game starts.
std::optional<korvane::files::Recording> toWatch;

}  // namespace

// The page's "Watch a recording": the file the page put at kWatchPath, read as a replay reads
// it. "" when it is taken (the game now on stops, and the recording plays next), else why it
// cannot be played.
extern "C" EMSCRIPTEN_KEEPALIVE const char* korvane_watch() {
  static std::string answer;
  korvane::files::ParsedRecording parsed = korvane::files::ReadRecording(kWatchPath);
  ::unlink(kWatchPath);
  if (!parsed.recording) {
    answer = parsed.error;
    return answer.c_str();
  }
  toWatch = std::move(parsed.recording);
  if (gameHost != nullptr) gameHost->RequestStop();
  answer.clear();
  return answer.c_str();
}

// The page's "Play again" while a recording plays: that game stops, and one of the player's starts.
extern "C" EMSCRIPTEN_KEEPALIVE void korvane_stop_game() {
  if (gameHost != nullptr) gameHost->RequestStop();
}

// The page's "Load save from a file" (web_host.js): "" when the file's bytes are in the slot,
// else why not, in the words the page shows. The page owns the bytes.
extern "C" EMSCRIPTEN_KEEPALIVE const char* korvane_store_upload(const std::uint8_t* bytes, double length) {
  static std::string answer;
  answer = korvane::app::StoreUploadedSave(bytes, static_cast<std::size_t>(length));
  return answer.c_str();
}

int main() {
  using namespace korvane;
  // The file system here starts with a umask that leaves new files with no permission bits.
  ::umask(022);
  // The save folder is being read in from IndexedDB since the page started the program
  // (web_host.js); the first game waits for it once it could take a key.
  bool savesMounted = false;
  for (const char* dir : {kRecordingDir, kWatchDir, kWatchSaveDir}) ::mkdir(dir, 0755);

  static platform::Screen screen;
  static hosts::web::WebHost host(screen);
  static app::WebFileSystem files;
  gameHost = &host;
  platform::Random random;
  save::SaveLocation saves;  // the folder kept in IndexedDB
  saves.directory = saves.shownDirectory = app::kWebSaveDir;
  saves.source = save::SaveLocationSource::SaveDirOption;
  save::SaveLocation watchSaves;  // a watched game's, in memory only
  watchSaves.directory = watchSaves.shownDirectory = kWatchSaveDir;
  watchSaves.source = save::SaveLocationSource::SaveDirOption;
  display::PictureOptions picture;
  picture.marks = korvane_page_marks() != 0 ? display::Marks::On : display::Marks::Off;
  picture.gemColours = korvane_page_safe_colours() != 0 ? display::GemColours::Safe : display::GemColours::Standard;
  for (;;) {
    host.StartGame();
    if (std::optional<files::Recording> watched = std::exchange(toWatch, std::nullopt)) {
      // A recording on the canvas, at the game's own pace, from the save it started with.
      korvane_set_state("watching");
      PutWatchedSave(watched->save);
      const std::size_t keys = watched->keys.size();
      files::ReplayHost replay(host, std::move(watched->keys));
      WatchHost watching(replay, keys);
      StoppingHost played(watching, host);
      platform::Kit kit(screen, played);
      game::Context context{kit, played, random, save::RealFileSystem(), {}, watchSaves};
      context.picture = PictureOfWords(watched->picture);
      context.panelShown = ShowFigures;
      game::GameMain(context, watched->seed);
      if (host.StopRequested()) continue;  // another recording, or a game of the player's
      host.PresentIfNeeded();
      korvane_set_state("watched");
    } else {
      korvane_set_state("running");
      // Without ?seed=N the time of day seeds the gems, as in the window.
      const std::optional<std::uint32_t> pageSeed = PageSeed();
      const std::uint32_t seed = pageSeed ? *pageSeed : platform::SeedFromTimeOfDay(host.TimeOfDay());
      // The game is recorded as it goes; without a recording it is played all the same.
      StartedRecordingHost recorded(host, [&] {
        if (!std::exchange(savesMounted, true)) app::MountWebSaves();
        platform::FileResult created;
        return files::RecordingWriter::Create(kRecordingPath, seed, created, SaveAtStart(saves), PictureWords(picture));
      });
      StoppingHost played(recorded, host);
      platform::Kit kit(screen, played);
      game::Context context{kit, played, random, files, {}, saves};
      context.picture = picture;
      // The page always speaks: the live region is read only by a screen reader.
      context.say = [](std::string_view line) {
        if (!gameHost->StopRequested()) korvane_say(std::string(line).c_str());
      };
      context.verbosity = korvane_page_full() != 0 ? game::Verbosity::Full : game::Verbosity::Brief;
      if (korvane_page_sounds() != 0) {
        context.sound = [](const std::vector<platform::SoundCue>& cues) {
          if (gameHost->StopRequested()) return;
          std::vector<int> pairs;
          for (const platform::SoundCue& cue : cues) pairs.insert(pairs.end(), {static_cast<int>(cue.kind), cue.step});
          korvane_cues(pairs.data(), static_cast<int>(cues.size()));
        };
      }
      context.panelShown = ShowFigures;
      game::GameMain(context, seed);
      recorded.Finish();
      if (host.StopRequested()) continue;  // a recording to watch
      host.PresentIfNeeded();
      korvane_set_state("ended");
    }
    korvane_wait_play_again();
  }
}
