// Recorded games: the seed and every key the game took, each with the retrace on which it
// arrived, in a small text format:
//
//   korvane-recording 2
//   seed 1234
//   save none
//   key 130 Enter
//   key 132 Down
//   end
//
// A key is a name from the table of named keys or a printable character ("Ext=N" for an
// extended code without a name). The retrace is how many palette loads had waited for the
// vertical retrace when the key was taken: it places a key typed during the title screen on
// the same animation step; in play it does not change. Lines starting with "#" are notes.
//
// The optional "save" line holds the korvane.sav the game started with, so a game that loads
// a save it did not make replays the same anywhere: "save none" when there was none, else the
// file's bytes as two lowercase hex digits each ("save" alone for an empty file), or "save
// refused" when the game refused to read the korvane.sav there (a symbolic link, another user's
// file in a shared folder, a FIFO): its bytes were never the game's, and the replay refuses its
// save and load the same way. Version 1 recordings have no such line and still replay as they
// always did.
//
// The optional "picture" line, after the save, names the options that change the picture
// ("picture marks safe-colours"), so a replay shows what the player saw; a word this korvane
// does not know is refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_result.h"
#include "platform/host.h"

namespace korvane::files {

inline constexpr int kRecordingVersion = 2;
// The largest saved game a recording carries; a save is 409 bytes, a longer file is cut here.
inline constexpr std::size_t kMaxRecordedSaveBytes = 64u << 10;
// The most keys a recording or an expanded key script may hold: a million keys are hours of
// play, and the cap keeps a hostile input from taking all memory.
inline constexpr std::size_t kMaxKeys = 1'000'000;
// The largest recording file read: a million keys of the longest name with their retraces.
inline constexpr std::size_t kMaxRecordingBytes = 64u << 20;
// The most virtual time a key script's waits or a recording's retraces may stand for: a week.
// The headless host lets idle time pass at once, so this bounds what an input claims, not
// what it costs; a recording's key retrace is at most a week of retraces at the title.
inline constexpr double kMaxVirtualSeconds = 7 * 86400.0;
inline constexpr std::uint64_t kMaxRetrace = 7ull * 86400 * 60;
// The longest line of a recording: a "save" line with the largest save it carries. A longer
// one is refused (a note is not).
inline constexpr std::size_t kMaxLineBytes = 2 * kMaxRecordedSaveBytes + 16;

struct RecordedKey {
  std::uint64_t retrace = 0;
  std::string key;  // a key string as the keyboard poll returns it
  bool operator==(const RecordedKey&) const = default;
};

// The korvane.sav a recorded game started with.
struct RecordedSave {
  bool exists = false;              // false: there was no korvane.sav
  std::vector<std::uint8_t> bytes;  // the file's bytes when it existed and was read
  bool refused = false;             // there was one, and the game refused to read it
  bool operator==(const RecordedSave&) const = default;
};

// The words of the "picture" line: gems with marks, the colour-safe gem colours.
inline constexpr std::string_view kPictureMarks = "marks";
inline constexpr std::string_view kPictureSafeColours = "safe-colours";

struct Recording {
  std::uint32_t seed = 0;
  std::optional<RecordedSave> save;  // absent: the recording does not say (version 1)
  std::vector<std::string> picture;  // the picture options, in the order written; none: the default picture
  std::vector<RecordedKey> keys;
  bool operator==(const Recording&) const = default;
};

struct ParsedRecording {
  std::optional<Recording> recording;
  std::string error;  // when refused: what is wrong, naming the line ("line 3: ...")
};

// Reads a recording's text; anything but a whole recording of version 1 or 2 is refused.
ParsedRecording ParseRecording(std::string_view text);

// Reads and parses a recording file (at most kMaxRecordingBytes), keys and all.
ParsedRecording ReadRecording(const std::string& path);

// A recording taken line by line, for ParseRecording and RecordingStream alike.
class RecordingParser {
 public:
  enum class Taken { Nothing, Key, Refused };
  // One line without its line end: a key into `key`, or nothing (a header line, a note), or
  // refused (and every line after it).
  Taken Line(std::string_view line, RecordedKey& key);
  // Refuses the next line for a reason of the caller's.
  Taken Refuse(const std::string& what);
  // After the last line: false (with Error) unless the recording was whole.
  bool Finish(bool lastLineEnded);
  // The header's fields; its keys stay empty.
  const Recording& Header() const { return header_; }
  // "line N: what is wrong".
  const std::string& Error() const { return error_; }

 private:
  enum class Expect { Header, Seed, Keys, Nothing, Refused };
  Expect expect_ = Expect::Header;
  Recording header_;
  std::string error_;
  std::size_t number_ = 0;
  std::size_t keys_ = 0;
  std::uint64_t lastRetrace_ = 0;
  int version_ = 0;
};

// A recording file played as it is read: checked whole when opened, so a bad one is refused
// before play, then its keys read again one at a time. Memory stays that of one line, at any
// length. The file is a regular one, opened without blocking (see safe_file.h).
class RecordingStream {
 public:
  // Null, with the reason in `error` ("line 3: ..."), when the file cannot be replayed.
  static std::unique_ptr<RecordingStream> Open(const std::string& path, std::string& error);
  ~RecordingStream();
  RecordingStream(const RecordingStream&) = delete;
  RecordingStream& operator=(const RecordingStream&) = delete;
  const Recording& Header() const { return header_; }
  // The next key; false after the last one (or once the file no longer reads as it did).
  bool Next(RecordedKey& key);
  // The last key of the recording ("" when it has none), and leaving it out of the replay.
  const std::string& LastKey() const { return lastKey_; }
  void DropLastKey() {
    if (keys_ > 0) --keys_;
  }

 private:
  explicit RecordingStream(std::FILE* file) : file_(file), buffer_(1 << 16) {}
  int ReadLine(std::string& line);
  bool Overlong(const std::string& line) const { return overlong_ && !line.starts_with('#'); }
  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool overlong_ = false;
  bool done_ = false;
  std::size_t keys_ = 0;   // the keys to give
  std::size_t given_ = 0;  // the keys given so far
  std::string lastKey_;
  Recording header_;
  RecordingParser parser_;
};

// The text of a recording, as the writer produces it.
std::string FormatRecording(const Recording& recording);

// Writes a recording as the game goes: the header and seed at once, each key as it is taken
// (flushed, so a game that dies keeps the keys before it), and the end line when play ends.
class RecordingWriter {
 public:
  // Puts a new empty file at the path, replacing a regular one (see safe_file.h); null, with the
  // failure in `result`, when it cannot be written.
  static std::unique_ptr<RecordingWriter> Create(const std::string& path, std::uint32_t seed,
                                                 platform::FileResult& result,
                                                 const std::optional<RecordedSave>& save = std::nullopt,
                                                 const std::vector<std::string>& picture = {});
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  void Key(std::uint64_t retrace, std::string_view key);
  // Writes the end line and closes the file; a failure if anything along the way failed,
  // saying how many keys reached the file (the recording then has no end line).
  platform::FileResult Finish();

 private:
  RecordingWriter(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  std::FILE* file_;
  std::string path_;
  int error_ = 0;
  std::size_t keys_ = 0;
  std::size_t written_ = 0;  // keys whose lines reached the file
  bool failed_ = false;
};

// A host that notes every key the game takes from the host it wraps; all else passes through.
class RecordingHost final : public platform::Host {
 public:
  RecordingHost(platform::Host& inner, RecordingWriter& writer) : inner_(inner), writer_(writer) {}
  void WaitRetrace() override { inner_.WaitRetrace(); }
  std::string PollKey() override;
  void FlushKeys() override { inner_.FlushKeys(); }
  void WaitForKey() override { inner_.WaitForKey(); }
  double TimeOfDay() override { return inner_.TimeOfDay(); }
  void Sleep(double seconds) override { inner_.Sleep(seconds); }
  void GameSaved() override { inner_.GameSaved(); }
  std::uint64_t RetraceCount() const override { return inner_.RetraceCount(); }
  std::uint64_t SkipIdlePeriods(std::uint64_t period) override { return inner_.SkipIdlePeriods(period); }

 private:
  platform::Host& inner_;
  RecordingWriter& writer_;
};

// Plays a recording's keys into the game in place of the player's, on a live host (the
// window): a key comes once its retrace has passed, and in play a short pause apart so the
// game can be watched. The player's own keys are dropped until the recording has run out;
// then the player plays on from where it ended.
class ReplayHost final : public platform::Host {
 public:
  static constexpr double kKeyInterval = 0.12;  // seconds between replayed keys in play

  ReplayHost(platform::Host& inner, std::vector<RecordedKey> keys) : inner_(inner), keys_(std::move(keys)) {}
  void WaitRetrace() override { inner_.WaitRetrace(); }
  std::string PollKey() override;
  void FlushKeys() override { inner_.FlushKeys(); }
  void WaitForKey() override;
  double TimeOfDay() override { return inner_.TimeOfDay(); }
  void Sleep(double seconds) override { inner_.Sleep(seconds); }
  void GameSaved() override { inner_.GameSaved(); }
  std::uint64_t RetraceCount() const override { return inner_.RetraceCount(); }

 private:
  bool Replaying() const { return next_ < keys_.size(); }
  platform::Host& inner_;
  std::vector<RecordedKey> keys_;
  std::size_t next_ = 0;
};

}  // namespace korvane::files
