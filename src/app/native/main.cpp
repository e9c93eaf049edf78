// The program: reads the command line, picks the host and runs the game.
#if defined(_WIN32)
#include "files/windows_files.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/native/cli.h"
#include "app/native/how_to_play.h"
#include "app/native/player_log.h"
#include "app/native/scratch_folder.h"
#include "app/native/settings_notice.h"
#include "app/native/setup.h"
#include "app/native/speech.h"
#include "display/gem_icon.h"
#include "files/recording.h"
#include "files/safe_file.h"
#include "files/settings.h"
#include "game/game.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "hosts/headless/png_image.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_sound.h"
#if defined(KORVANE_HAVE_TERMINAL)
#include "hosts/terminal/terminal_host.h"
#endif
#include "input/keys.h"
#include "platform/clock.h"
#include "platform/frame.h"
#include "platform/kit.h"
#include "platform/random.h"
#include "platform/stop_signal.h"
#include "save/file_system.h"
#include "save/save_file.h"
#include "save/save_location.h"

namespace {

// The window as the setup screen's source of keys and buttons, captured by name.
class WindowCapture final : public korvane::app::CaptureSource {
 public:
  explicit WindowCapture(korvane::hosts::sdl::SdlHost& window) : window_(window) {}
  void SetCapture(bool on) override { window_.SetCapture(on); }
  korvane::input::Captured WaitCaptured() override {
    for (;;) {
      window_.WaitForKey();
      if (std::optional<korvane::input::Captured> captured = window_.TakeCaptured()) return *captured;
    }
  }

 private:
  korvane::hosts::sdl::SdlHost& window_;
};

using namespace korvane;

constexpr int kUsageError = 2;

// Standard error is the front end's log; a message that cannot be written is dropped.
void Log(std::string_view message) { std::cerr << "korvane: " << message << '\n' << std::flush; }

// When standard error is no terminal, as after a desktop launch, the message goes to the
// player's log too.
void KeepInPlayerLog(std::string_view message) {
#if defined(_WIN32)
  // %LOCALAPPDATA%\Korvane\korvane.log: a log belongs to this machine, not to a roaming profile.
  const char* local = std::getenv("LOCALAPPDATA");
  if (!files::StandardErrorIsTerminal() && local != nullptr && *local != '\0') {
    app::AppendToPlayerLog(std::string(local) + "\\Korvane\\korvane.log", "korvane: " + std::string(message),
                           std::time(nullptr));
  }
#else
  if (::isatty(STDERR_FILENO) == 0) {
    app::AppendToPlayerLog(app::PlayerLogPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")),
                           "korvane: " + std::string(message), std::time(nullptr));
  }
#endif
}

// What the game reports for the player (a failed save or load, with its path and reason): to
// standard error, and to the player's log after a desktop launch.
void Report(std::string_view message) {
  Log(message);
  KeepInPlayerLog(message);
}

#if defined(_WIN32)
// korvane.exe started from Explorer or the Start menu has no standard output or error: what it
// would print there, it shows in a message box instead. korvane.com always has its console.
bool NobodyReads(files::StandardStream stream) {
  return files::IsWindowProgram() && !files::StandardStreamIsOpen(stream);
}
constexpr std::string_view kMessageTitle = "Korvane";
#endif

// A failure that ends the program before play: on standard error, or where the player sees it.
void Fail(const std::string& message) {
  Log(message);
#if defined(_WIN32)
  if (NobodyReads(files::StandardStream::Error)) {
    files::ShowMessageBox(kMessageTitle, message, files::MessageKind::Error);
  }
#endif
}

int UsageError(const std::string& message) {
  std::cerr << "korvane: " << message << " (try --help)\n";
#if defined(_WIN32)
  if (NobodyReads(files::StandardStream::Error)) {
    files::ShowMessageBox(kMessageTitle, message + "\n\n\"korvane --help\" in a command prompt lists the options.",
                          files::MessageKind::Error);
  }
#endif
  return kUsageError;
}

// What --help and --version print, on standard output, or in a box when nobody would read it.
void Print(const std::string& text) {
  std::cout << text << std::flush;
#if defined(_WIN32)
  if (NobodyReads(files::StandardStream::Output)) {
    files::ShowMessageBox(kMessageTitle, text, files::MessageKind::Information);
  }
#endif
}

// The program's gem, drawn in the game's palette at the screen's top left.
std::unique_ptr<platform::IndexedFrame> DrawnIcon(int size) {
  platform::Screen screen;
  hosts::headless::HeadlessHost host({}, 0.0);
  platform::Kit kit(screen, host);
  display::Settings settings;
  display::PaletteBuffer palette{};
  display::InitDisplay(settings, palette, kit);
  display::DrawGemIcon(kit, size);
  auto frame = std::make_unique<platform::IndexedFrame>();
  platform::ComposeFrame(screen, *frame);
  return frame;
}

int WriteIcon(const std::string& path, int size) {
  const std::unique_ptr<platform::IndexedFrame> frame = DrawnIcon(size);
  if (platform::FileResult written = hosts::headless::WriteIconPng(path, *frame, size); !written) {
    Log("cannot write the icon '" + written.path + "': " + written.cause);
    return 1;
  }
  return 0;
}

// The window's icon: the program's gem, as 0xAARRGGBB pixels with colour 0 transparent.
std::vector<std::uint32_t> IconPixels(int size) { return platform::IconArgb(*DrawnIcon(size), size); }

// Whether a file could be written at the path: its folder exists and takes new files, and the
// path is not a folder or a file that refuses writing. Checked before play, so a long script
// is not played only to fail at the end.
std::string CheckWritable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file(path);
  if (std::string why = files::NotRegularFile(path); !why.empty()) return why;
  if (fs::is_directory(file, error)) return "it is a folder";
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, error)) return "the folder '" + folder.string() + "' does not exist";
    // The file is written as a new one beside it and put in its place, so the folder must take
    // new files even when the file exists.
#if defined(_WIN32)
  if (fs::exists(file, error) && !files::CanWriteFile(path)) return "it cannot be written";
  if (!files::CanMakeFilesIn(folder.string())) {
#else
  if (fs::exists(file, error) && ::access(path.c_str(), W_OK) != 0) return "it cannot be written";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
#endif
    return "the folder '" + folder.string() + "' does not take new files";
  }
  return "";
}

// The korvane.sav a recorded game starts with, for the recording to carry, read through the save
// layer as the game's own load reads it: its bytes (as many as a load takes), that there is none,
// or that the save layer refuses it (a symbolic link, another user's file in a shared folder, a
// FIFO), so a replay refuses it too rather than playing with bytes the game never had.
files::RecordedSave SaveAtStart(save::FileSystem& files, const save::SaveLocation& location) {
  std::vector<std::uint8_t> bytes;
  const save::FileResult read = save::ReadSaveFile(files, location, bytes);
  if (read) return files::RecordedSave{true, std::move(bytes), false};
  if (read.error == ENOENT) return files::RecordedSave{false, {}, false};
  Log("the recording notes that the game refuses the save '" + read.path + "': " + read.cause);
  return files::RecordedSave{true, {}, true};
}

// Puts the save a recording started with into the replay's own folder: its bytes through the
// safe writer, or, for a save the recorded game refused, a folder in its place, which the save
// layer refuses to load or save over as it refused the original.
bool PutRecordedSave(const std::string& folder, const files::RecordedSave& start) {
  const std::string path = folder + "/" + save::kSaveFileName;
  if (start.refused) {
    std::error_code error;
    return std::filesystem::create_directory(path, error) && !error;
  }
  files::SafeWrite how;
  how.durability = files::Durability::Unsynced;  // a scratch folder, gone after the replay
  const std::string_view bytes(reinterpret_cast<const char*>(start.bytes.data()), start.bytes.size());
  return static_cast<bool>(files::WriteFileSafely(path, bytes, how));
}

// After a replay given --save-dir: the save it ended with goes into that folder when the folder
// has none, so it can be compared with the recorded game's. The player's own korvane.sav there
// is never replaced.
void KeepReplaySave(const save::SaveLocation& scratch, const std::string& folder) {
  std::vector<std::uint8_t> bytes;
  if (!save::ReadSaveFile(save::RealFileSystem(), scratch, bytes)) return;
  files::SafeWrite how;
  how.existing = files::Existing::Refuse;
  const std::string path = folder + "/" + save::kSaveFileName;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const platform::FileResult kept = files::WriteFileSafely(path, text, how); !kept) {
    Log("the replay's save is not kept in '" + folder + "': " + kept.cause +
        " (the korvane.sav there is left as it is)");
  }
}

// The game with its host, and the recording around it when asked for.
struct Session {
  platform::Screen screen;
  platform::Random random;
  save::SaveLocation saveLocation;
  std::unique_ptr<files::RecordingWriter> recorder;
  std::optional<std::vector<files::RecordedKey>> replayKeys;
  std::uint32_t seed = 0;
  display::PictureOptions picture;
  bool describe = false;
  game::Verbosity verbosity = game::Verbosity::Brief;
  std::unique_ptr<app::Voice> voice;                  // --speak, when the speech service answered
  std::function<void(std::string_view)> terminalSay;  // --terminal: the lines go there
  hosts::sdl::SdlSound* sound = nullptr;              // --sounds, when there is audio
};

// The picture options as a recording names them, and back.
std::vector<std::string> PictureWords(const display::PictureOptions& picture) {
  std::vector<std::string> words;
  if (picture.marks == display::Marks::On) words.emplace_back(files::kPictureMarks);
  if (picture.gemColours == display::GemColours::Safe) words.emplace_back(files::kPictureSafeColours);
  return words;
}
void TakePictureWords(const std::vector<std::string>& words, display::PictureOptions& picture) {
  for (const std::string& word : words) {
    if (word == files::kPictureMarks) picture.marks = display::Marks::On;
    if (word == files::kPictureSafeColours) picture.gemColours = display::GemColours::Safe;
  }
}

// --describe: each spoken line on standard output at once, so a screen reader follows play.
void SayOnStandardOutput(std::string_view line) { std::cout << line << '\n' << std::flush; }

// What speech or sound has to say about itself, once: on standard error and in the player's log, as a
// player who started the game from the desktop hears nothing and sees no terminal.
void ReportAside(std::string_view message) {
  Log(message);
#if defined(_WIN32)
  if (const char* local = std::getenv("LOCALAPPDATA"); local != nullptr && *local != '\0') {
    app::AppendToPlayerLog(std::string(local) + "\\Korvane\\korvane.log", "korvane: " + std::string(message),
                           std::time(nullptr));
  }
#else
  app::AppendToPlayerLog(app::PlayerLogPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")),
                         "korvane: " + std::string(message), std::time(nullptr));
#endif
}

// --speak: the speech service, or why there is none; the game plays on either way.
std::unique_ptr<app::Voice> OpenSpeech() {
  std::string why;
  std::unique_ptr<app::Voice> voice = app::OpenVoice(why);
  if (!voice) {
    if (why.starts_with("Error: ")) why.erase(0, 7);
    ReportAside("no speech: " + why + "; the game plays on without it");
  }
  return voice;
}

// Where the game's lines go: the terminal or standard output, and the voice.
std::function<void(std::string_view)> SayTo(Session& session) {
  if (!session.describe && !session.voice && !session.terminalSay) return {};
  return [&session](std::string_view line) {
    if (session.terminalSay) {
      session.terminalSay(line);
    } else if (session.describe) {
      SayOnStandardOutput(line);
    }
    if (!session.voice) return;
    if (std::string why; !session.voice->Say(line, why)) {
      ReportAside("speech stopped: " + why + "; the game plays on without it");
      session.voice.reset();
    }
  };
}

int Play(Session& session, platform::Host& base) {
  std::optional<files::ReplayHost> replay;
  platform::Host* host = &base;
  if (session.replayKeys && !dynamic_cast<hosts::headless::HeadlessHost*>(&base)) {
    host = &replay.emplace(base, std::move(*session.replayKeys));
  }
  std::optional<files::RecordingHost> recording;
  if (session.recorder) host = &recording.emplace(*host, *session.recorder);
  platform::Kit kit(session.screen, *host);
  game::Context context{kit, *host, session.random, save::RealFileSystem(), Report, session.saveLocation};
  context.picture = session.picture;
  context.say = SayTo(session);
  if (session.sound != nullptr) {
    context.sound = [&session](const std::vector<platform::SoundCue>& cues) { session.sound->Play(cues); };
  }
  context.verbosity = session.verbosity;
  const int code = game::GameMain(context, session.seed);
  if (session.sound != nullptr) session.sound->Drain();
  if (session.recorder) {
    // A recording without its end line cannot be replayed: that is a failure, as a
    // screenshot that could not be written is.
    if (platform::FileResult finished = session.recorder->Finish(); !finished) {
      Log("the recording '" + finished.path + "' is incomplete: " + finished.cause);
      return code != 0 ? code : 1;
    }
  }
  return code;
}

// The settings file the program reads: --config, else the usual one.
std::string SettingsPath(const app::Options& options) {
  if (options.config) return *options.config;
#if defined(_WIN32)
  // Beside the saves, in %APPDATA%\Korvane.
  if (const char* appData = std::getenv("APPDATA"); appData != nullptr && *appData != '\0') {
    return std::string(appData) + "\\Korvane\\korvane.toml";
  }
#endif
  return files::DefaultSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

int WriteConfig(const app::Options& options) {
  const std::string path = SettingsPath(options);
  if (path.empty()) {
    Log("cannot write the settings: HOME is unset or not an absolute path, so there is no settings folder; name "
        "the file with --config");
    return 1;
  }
  const platform::FileResult written = files::WriteSettingsFile(
      path, files::Settings{}, options.force ? files::Overwrite::Replace : files::Overwrite::Refuse);
  if (!written) {
    Fail("cannot write the settings '" + path + "': " + written.cause);
    return 1;
  }
  Print("korvane: wrote the default settings to " + path + '\n');
  return 0;
}

// The settings for this run, every problem with the file reported (standard error, and the
// player's log after a desktop start). A headless game reads a file only when --config names
// one, so a script means the same on every machine.
files::SettingsRead LoadSettings(const app::Options& options) {
  if (options.headless && !options.config) return {};
  files::SettingsRead read = files::ReadSettingsFile(SettingsPath(options));
  // The log keeps the first few: a file of a thousand mistakes fills no log and holds no start.
  constexpr std::size_t kLogged = 20;
  for (std::size_t i = 0; i < read.warnings.size(); ++i) {
    Log(read.warnings[i]);
    if (i < kLogged) KeepInPlayerLog(read.warnings[i]);
  }
  if (read.warnings.size() > kLogged) {
    KeepInPlayerLog("... and " + std::to_string(read.warnings.size() - kLogged) + " more problems with the settings");
  }
  return read;
}

// Where the window remembers that the "How to play" card has been shown.
std::string HowToPlayMarker() {
#if defined(_WIN32)
  const char* local = std::getenv("LOCALAPPDATA");
  if (local == nullptr || *local == '\0') return {};
  return std::string(local) + "\\Korvane\\how-to-play-shown";
#else
  return app::CardMarkerPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
#endif
}

// Whether the card comes before the title by itself: on a player's first start of the window.
// A fixed game (--seed, --record, --replay, --headless) or the setup screen never shows it.
bool FirstStartCard(const app::Options& options, const std::string& marker) {
  if (options.headless || options.seed || options.record || options.replay || options.setup) return false;
  return !marker.empty() && !app::CardShown(marker);
}

// A key script kept in a file: a script longer than a command line takes (about 32,000
// characters on Windows) still plays. Read as bytes, so its line ends are only separators.
// Read once into one buffer of the file's size, through the safe reader (a FIFO, a device or a
// file that fails to read is refused with its reason, never thrown).
constexpr std::size_t kMaxKeysFileBytes = 64u << 20;
std::string ReadKeysFile(const std::string& path, std::string& script) {
  const platform::FileResult read = files::ReadFileSafely(path, kMaxKeysFileBytes, script);
  if (!read && read.cause.starts_with("larger than")) {
    return "larger than " + std::to_string(kMaxKeysFileBytes >> 20) + " MiB";
  }
  return read ? "" : read.cause;
}

// A token as a message can show it: control bytes and bytes above ASCII as \xNN, so a script
// cannot send escape sequences to the terminal, and not too long.
std::string Shown(std::string_view token) {
  constexpr std::size_t kShown = 60;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char ch : token.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte >= 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += ch;
    }
  }
  if (token.size() > kShown) shown += "...";
  return shown;
}

// The screen as --screenshot asks, after a game that ended with `code`; the exit code.
int WriteScreenshot(const app::Options& options, const platform::Screen& screen, int code) {
  if (options.screenshot) {
    platform::IndexedFrame frame;
    platform::ComposeFrame(screen, frame);
    if (platform::FileResult written = hosts::headless::WriteIndexedPng(*options.screenshot, frame); !written) {
      Log("cannot write the screenshot '" + written.path + "': " + written.cause);
      return code != 0 ? code : 1;
    }
  }
  return code;
}

int Run(const app::Options& given) {
  app::Options options = given;
  if (options.keysFile) {
    if (options.keys) return UsageError("--keys and --keys-file cannot be used together");
    std::string script;
    if (std::string why = ReadKeysFile(*options.keysFile, script); !why.empty()) {
      return UsageError("cannot read the key script '" + *options.keysFile + "': " + why);
    }
    options.keys = std::move(script);
  }
  if (options.icon) return WriteIcon(*options.icon, options.iconSize);
  if (options.writeConfig) return WriteConfig(options);
  if (options.force) return UsageError("--force goes with --write-config");
  if (options.setup && (options.headless || options.replay || options.record || options.terminal)) {
    return UsageError("--setup needs a window, and no --replay, --record or --terminal");
  }
  if (options.terminal && options.headless) return UsageError("--terminal and --headless cannot be used together");
#if !defined(KORVANE_HAVE_TERMINAL)
  if (options.terminal) return UsageError("--terminal is not available on this system");
#endif
  if (!options.headless && (options.keys || options.screenshot)) {
    return UsageError("--keys and --screenshot need --headless");
  }
  if ((options.headless || options.terminal) && (options.fullscreen || options.scale != 0 || options.renderer)) {
    return UsageError("--fullscreen, --scale and --renderer need a window, not --headless or --terminal");
  }
  if (options.keys && options.replay) return UsageError("--keys and --replay cannot be used together");
  if (options.stopBeforeEsc && !options.replay) return UsageError("--stop-before-esc needs --replay");
  if (options.howToPlay && (options.replay || options.setup)) {
    return UsageError("--how-to-play cannot be used with --replay or --setup");
  }
  const std::string settingsPath = SettingsPath(options);
  files::SettingsRead settingsRead = LoadSettings(options);
  files::Settings settings = settingsRead.settings;
  if (options.screenshot) {
    if (std::string why = CheckWritable(*options.screenshot); !why.empty()) {
      return UsageError("cannot write the screenshot '" + *options.screenshot + "': " + why);
    }
  }

  Session session;
  // Either the command line or the settings file turns these on.
  session.picture.marks = options.marks || settings.marks.value_or(false) ? display::Marks::On : display::Marks::Off;
  session.picture.gemColours = options.safeColours || settings.safeColours.value_or(false)
                                   ? display::GemColours::Safe
                                   : display::GemColours::Standard;
  session.describe = options.describe || settings.describe.value_or(false);
  session.verbosity = options.verbosity.value_or(settings.verbosity.value_or("brief")) == "full"
                          ? game::Verbosity::Full
                          : game::Verbosity::Brief;
  save::FileSystem& files = save::RealFileSystem();
  std::optional<app::ScratchFolder> replaySaves;
  if (options.saveDir) {
    if (std::string why = save::CheckSaveDir(files, *options.saveDir); !why.empty()) {
      return UsageError("--save-dir '" + *options.saveDir + "': " + why);
    }
  }
  // A replay always plays in a folder of its own, so its saves never touch the player's.
  if (options.replay) {
    replaySaves.emplace();
    if (replaySaves->Path().empty()) return UsageError("cannot make a temporary folder for the replay's saves");
    session.saveLocation = save::FindSaveLocation(files, replaySaves->Path());
  } else {
    session.saveLocation = save::FindSaveLocation(files, options.saveDir);
  }
  std::optional<std::uint32_t> seed = options.seed;
  // The recording is read as the game goes, never held whole (the window takes its keys
  // into a list, as it replays them at its own pace).
  std::unique_ptr<hosts::headless::ScriptSource> script;
  if (options.replay) {
    std::string why;
    std::unique_ptr<files::RecordingStream> stream = files::RecordingStream::Open(*options.replay, why);
    if (!stream) return UsageError("cannot replay '" + *options.replay + "': " + why);
    const files::Recording& header = stream->Header();
    if (seed && *seed != header.seed) return UsageError("--seed differs from the recording's seed");
    seed = header.seed;
    // The replay shows the picture the recorded game showed, and any option asked for here too.
    TakePictureWords(header.picture, session.picture);
    // The game ended on Esc, which leaves the text screen; without it the replay ends on the
    // last picture the player saw, as if the window were closed there.
    if (options.stopBeforeEsc && stream->LastKey() == input::kKeyEscape) stream->DropLastKey();
    // The replay starts from the save the recording started with. A recording that does not
    // say (version 1) starts from the korvane.sav in --save-dir when one is named, read as the
    // game would load it; the player's file itself is never written.
    std::optional<files::RecordedSave> start = header.save;
    if (!start && options.saveDir) {
      start = SaveAtStart(files, save::FindSaveLocation(files, options.saveDir));
    }
    if (start && start->exists && !PutRecordedSave(replaySaves->Path(), *start)) {
      Log("cannot put the recording's save into '" + replaySaves->Path() + "'");
      return 1;
    }
    if (options.headless) {
      script = hosts::headless::StreamRecording(std::move(stream));
    } else {
      std::vector<files::RecordedKey> keys;
      for (files::RecordedKey key; stream->Next(key);) keys.push_back(std::move(key));
      session.replayKeys = std::move(keys);
    }
  } else if (options.keys) {
    hosts::headless::ParsedScript parsed = hosts::headless::CheckKeyScript(*options.keys, settings.bindings);
    if (!parsed.badToken.empty()) {
      const std::string token = Shown(parsed.badToken);
      if (parsed.overCap) {
        return UsageError("the key script passes " + std::to_string(files::kMaxKeys) + " keys at '" + token + "'");
      }
      if (parsed.overTime) {
        return UsageError("the key script's waits pass a week of virtual time at '" + token + "'");
      }
      return UsageError("bad key token '" + token + "' in " + (given.keysFile ? "the key file" : "--keys"));
    }
    script = hosts::headless::StreamKeyScript(*options.keys, settings.bindings);
  }

  std::unique_ptr<hosts::headless::HeadlessHost> headless;
  std::unique_ptr<hosts::sdl::SdlHost> window;
#if defined(KORVANE_HAVE_TERMINAL)
  std::unique_ptr<hosts::terminal::TerminalHost> terminal;
#endif
  platform::Host* host = nullptr;
  if (options.speak || settings.speak.value_or(false)) session.voice = OpenSpeech();
  if (options.terminal) {
#if defined(KORVANE_HAVE_TERMINAL)
    terminal = std::make_unique<hosts::terminal::TerminalHost>(STDIN_FILENO, STDOUT_FILENO, settings.bindings);
    session.terminalSay = [&terminal](std::string_view line) { terminal->Say(line); };
    host = terminal.get();
#endif
  } else if (options.headless) {
    if (!script) script = hosts::headless::StreamKeyScript({});
    headless = std::make_unique<hosts::headless::HeadlessHost>(platform::TimeOfDayNow(), std::move(script));
    host = headless.get();
    if (options.howToPlay) {
      // Asked for by name: the script's first key goes on past it. A script that ends on the
      // card leaves it as the screenshot.
      platform::Kit kit(session.screen, *headless);
      try {
        app::ShowCard(*headless, kit, settings.bindings, session.saveLocation.FilePath());
      } catch (const platform::QuitRequested&) {
        return WriteScreenshot(options, session.screen, 0);
      }
    }
  } else {
    constexpr int kIconSize = 64;
    // The command line wins over the settings file.
    const bool fullscreen = options.fullscreen.value_or(settings.fullscreen.value_or(false));
    const std::string renderer = options.renderer.value_or(settings.renderer.value_or("auto"));
    hosts::sdl::WindowOptions windowOptions{
        options.scale != 0 ? options.scale : settings.scale.value_or(0),
        fullscreen ? hosts::sdl::WindowStart::Fullscreen : hosts::sdl::WindowStart::Windowed,
        hosts::sdl::PresentPathFromName(renderer).value_or(hosts::sdl::PresentPath::Auto), IconPixels(kIconSize),
        kIconSize};
    hosts::sdl::OpenFailure failure;
    window = hosts::sdl::SdlHost::Open(session.screen, windowOptions, failure);
    if (!window && failure.kind == hosts::sdl::OpenFailure::Kind::ScaleTooLarge && options.scale == 0) {
      // The settings' scale, not the player's command line: a bad file never stops the game.
      Log(failure.message + "; the scale from the settings is not used");
      windowOptions.scale = 0;
      window = hosts::sdl::SdlHost::Open(session.screen, windowOptions, failure);
    }
    if (!window) {
      if (failure.kind == hosts::sdl::OpenFailure::Kind::ScaleTooLarge) return UsageError(failure.message);
      Fail("cannot open a window: " + failure.message +
           "; Korvane is played in a window on a display, or in a browser (tools/dev web); --headless only plays "
           "key scripts (--keys)");
      return 1;
    }
    window->SetBindings(settings.bindings);
    host = window.get();
    platform::Kit kit(session.screen, *window);
    const std::string marker = HowToPlayMarker();
    const bool card = options.howToPlay || FirstStartCard(options, marker);
    try {
      // What is wrong with the settings comes first, in the window, where a player who started
      // the game from the desktop sees it.
      if (!settingsRead.warnings.empty()) {
        app::ShowNotice(*window, kit, app::Problems(settingsRead.warnings, settingsPath), settingsPath);
      }
      if (options.setup) {
        WindowCapture source(*window);
        const app::SetupEnd end = app::RunSetup(source, kit, settings, settingsPath);
        if (end != app::SetupEnd::Play) return 0;
        // The game starts with the settings as the setup screen left the file.
        options.setup = false;
        settingsRead = LoadSettings(options);
        settings = settingsRead.settings;
        window->SetBindings(settings.bindings);
      }
      if (card) {
        app::ShowCard(*window, kit, settings.bindings, session.saveLocation.FilePath());
        if (!marker.empty() && !app::MarkCardShown(marker))
          Log("cannot remember that the card was shown in '" + marker + "'");
      }
    } catch (const platform::QuitRequested&) {
      return 0;  // the window closed: nothing saved
    }
  }
  std::unique_ptr<hosts::sdl::SdlSound> sound;
  if (options.sounds || settings.sounds.value_or(false)) {
    std::string why;
    // Headless, the cues are played once the game is over, all of them: the game takes no time.
    sound = hosts::sdl::SdlSound::Open(
        options.volume.value_or(settings.volume.value_or(70)),
        options.headless ? hosts::sdl::SoundPacing::Queued : hosts::sdl::SoundPacing::Live, why);
    if (!sound) ReportAside("no sound: " + why + "; the game plays on without it");
    session.sound = sound.get();
  }
  // The seed is fixed before the title, as the game reads the time of day there.
  session.seed = seed ? *seed : platform::SeedFromTimeOfDay(host->TimeOfDay());
  if (options.record) {
    platform::FileResult created;
    session.recorder =
        files::RecordingWriter::Create(*options.record, session.seed, created, SaveAtStart(files, session.saveLocation),
                                       PictureWords(session.picture));
    if (!session.recorder) return UsageError("cannot write the recording '" + created.path + "': " + created.cause);
  }

  const int code = Play(session, *host);
  if (replaySaves && options.saveDir) KeepReplaySave(session.saveLocation, *options.saveDir);
  return WriteScreenshot(options, session.screen, code);
}

}  // namespace

// Descriptors 0, 1 and 2 closed by whoever started us would be taken by the next files opened
// (the X connection, a recording), and messages would then be written into them: each closed
// one is opened onto /dev/null first. A descriptor that cannot be made is fatal, as nothing
// else would be safe to open.
static bool OpenStandardDescriptors() {
#if defined(_WIN32)
  // The C runtime keeps descriptors 0 to 2 for the standard streams even when no handles were
  // inherited, so no file opened later can take one of them.
  return true;
#else
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
#endif
}

static int ProgramMain(int argc, char** argv) {
  // Before anything else can open a file.
  if (!OpenStandardDescriptors()) return 1;
  platform::InstallStopSignals();  // first of all: a stop is never a kill once main runs
  // A save cut short by a file-size limit must fail with EFBIG, not kill the game; a message
  // to a standard error nobody reads is dropped, not fatal.
#if defined(_WIN32)
  files::UseBinaryStandardStreams();
#else
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
#endif
  try {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    app::ParseResult parsed = app::ParseCommandLine(args);
    if (!parsed.error.empty()) return UsageError(parsed.error);
    if (parsed.options.help) {
      const save::SaveLocation location = save::FindSaveLocation(save::RealFileSystem(), parsed.options.saveDir);
      const std::string settingsPath = SettingsPath(parsed.options);
      Print(app::HelpText(location.FilePath(), save::DescribeSource(location.source),
                          settingsPath.empty() ? std::string("no file (HOME is not an absolute path)") : settingsPath));
      return 0;
    }
    if (parsed.options.version) {
      Print(std::string("korvane ") + KORVANE_VERSION + '\n');
      return 0;
    }
    return Run(parsed.options);
  } catch (const std::bad_alloc&) {
    Log("out of memory");
    return 1;
  }
}

#if defined(_WIN32)
// SDL's WinMain (SDL2main) calls this with the command line in UTF-8, in korvane.exe and in
// korvane.com alike: MinGW's main of a console program hands over to WinMain too.
extern "C" int SDL_main(int argc, char** argv) { return ProgramMain(argc, argv); }
#else
int main(int argc, char** argv) { return ProgramMain(argc, argv); }
#endif
