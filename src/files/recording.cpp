// Recorded games: the format, the writer and the two hosts that record and replay.
#include "files/recording.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "files/safe_file.h"
#include "input/keys.h"

namespace korvane::files {

using platform::FileResult;
using namespace input;  // the keys, bindings and queue of input/

namespace {

// FormatHeader writes this word before the version, and RecordingParser refuses a first line
// without it, so changing it makes every existing recording unreadable.
constexpr std::string_view kMagic = "korvane-recording";

// The token for a key string: its name, or "Ext=N" for an extended code the table lacks.
std::string TokenOfKey(std::string_view key) {
  if (std::optional<std::string> name = NameOfKey(key)) return *name;
  // An extended key is two chars, a NUL and then its code. The cast keeps codes above 127
  // positive: 133 gives "Ext=133", which KeyOfToken takes back, where a signed char would give a
  // negative number.
  if (key.size() == 2 && key[0] == '\0') return "Ext=" + std::to_string(static_cast<unsigned char>(key[1]));
  std::string token = "Char=";
  token += std::to_string(key.empty() ? 0 : static_cast<unsigned char>(key[0]));
  return token;
}

// The whole text must be the number: "12x" stops before its end and fails, and a value too large
// for Number fails in from_chars. Twenty digits are enough for the largest 64-bit value. After a
// false return `value` may already have been changed, so it must not be used.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  if (text.empty() || text.size() > 20) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// The reverse of TokenOfKey; the two must change together or written recordings stop replaying.
std::optional<std::string> KeyOfToken(std::string_view token) {
  if (std::optional<std::string> key = KeyFromName(token)) return key;
  unsigned code = 0;
  if (token.starts_with("Ext=") && ParseNumber(token.substr(4), code) && code >= 1 && code <= 255) {
    return ExtendedKey(static_cast<int>(code));
  }
  // Zero is refused because a key string that begins with NUL means an extended key.
  if (token.starts_with("Char=") && ParseNumber(token.substr(5), code) && code >= 1 && code <= 255) {
    return std::string(1, static_cast<char>(code));
  }
  return std::nullopt;
}

constexpr char kHexDigits[] = "0123456789abcdef";

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    // The high digit comes first: 0x3f gives "3" and then "f".
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0xF];
  }
  return hex;
}

// Lowercase hex only, two digits a byte, as the writer writes it.
std::optional<std::vector<std::uint8_t>> BytesOfHex(std::string_view hex) {
  // The size is checked before anything is reserved, so a huge word in the file cannot claim more
  // memory than the largest save.
  if (hex.size() % 2 != 0 || hex.size() > kMaxRecordedSaveBytes * 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "3f" gives 3 << 4 | 15, which is 63.
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

// The lines before the keys: the version, the seed and what the recording says of the save.
std::string FormatHeader(const Recording& recording) {
  // The order of the lines here is the order RecordingParser insists on: version, seed, save,
  // picture. The current version is written whatever the recording was read from.
  std::string header =
      std::string(kMagic) + ' ' + std::to_string(kRecordingVersion) + "\nseed " + std::to_string(recording.seed) + '\n';
  // An absent save writes no line at all, which differs from "save none". Refused is tested before
  // the empty bytes, because a refused save has no bytes either and would otherwise be written as
  // an empty file.
  if (recording.save) {
    if (!recording.save->exists) {
      header += "save none\n";
    } else if (recording.save->refused) {
      header += "save refused\n";
    } else if (recording.save->bytes.empty()) {
      header += "save\n";
    } else {
      header += "save " + HexOf(recording.save->bytes) + '\n';
    }
  }
  if (!recording.picture.empty()) {
    header += "picture";
    for (const std::string& word : recording.picture) header += ' ' + word;
    header += '\n';
  }
  return header;
}

// Splits a line into its words at single spaces.
std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into `line` and are valid only as long as its text is.
  std::vector<std::string_view> words;
  while (!line.empty()) {
    std::size_t space = line.find(' ');
    // A space at the front adds no word, so runs of spaces count as one. Without a further space,
    // find gives npos and substr takes the rest of the line.
    if (space != 0) words.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return words;
}

}  // namespace

// A small state machine: expect_ says which kind of line may come next, and each accepted line
// either keeps it or moves it on. `key` is assigned only when Taken::Key is returned, after every
// check has passed.
RecordingParser::Taken RecordingParser::Line(std::string_view line, RecordedKey& key) {
  // Counted before anything is skipped, so notes and empty lines keep the numbers in error
  // messages equal to those an editor shows.
  ++number_;
  auto refuse = [this](const std::string& what) {
    error_ = "line " + std::to_string(number_) + ": " + what;
    expect_ = Expect::Refused;
    return Taken::Refused;
  };
  // Accepts files whose line ends were turned into CR LF.
  if (line.ends_with('\r')) line.remove_suffix(1);
  // The first refusal stands: later lines neither replace its message nor are read.
  if (expect_ == Expect::Refused) return Taken::Refused;
  // Notes and empty lines are passed over in every state, even before the version line and after
  // "end".
  if (line.empty() || line.front() == '#') return Taken::Nothing;
  const std::vector<std::string_view> words = Words(line);
  switch (expect_) {
    case Expect::Header: {
      // The word count is tested first, since the later tests index into `words`.
      if (words.size() != 2 || words[0] != kMagic || !ParseNumber(words[1], version_)) {
        return refuse("not a Korvane recording (it starts with \"" + std::string(kMagic) + " " +
                      std::to_string(kRecordingVersion) + "\")");
      }
      if (version_ < 1 || version_ > kRecordingVersion) {
        return refuse("a recording of version " + std::string(words[1]) + "; this korvane reads versions 1 to " +
                      std::to_string(kRecordingVersion));
      }
      expect_ = Expect::Seed;
      return Taken::Nothing;
    }
    case Expect::Seed:
      // header_.seed is 32 bits wide, so 4294967296 is already refused by ParseNumber.
      if (words.size() != 2 || words[0] != "seed" || !ParseNumber(words[1], header_.seed)) {
        return refuse("expected \"seed N\" with N from 0 to 4294967295");
      }
      // Expect::Keys also covers the optional save and picture lines; their place before the keys
      // is checked by hand below.
      expect_ = Expect::Keys;
      return Taken::Nothing;
    case Expect::Keys: {
      // A line of spaces only has no words at all.
      if (words.empty()) return refuse("expected \"key RETRACE NAME\" or \"end\"");
      // The save comes right after the seed, at most once, and only from version 2 on.
      if (words[0] == "save") {
        if (version_ < 2 || header_.save || !header_.picture.empty() || keys_ > 0) {
          return refuse("a \"save\" line belongs right after the seed, once, in a version 2 recording");
        }
        RecordedSave save;
        // Stays empty for "none", for "refused" and for bad hex alike; the chain below tells them
        // apart. "save none" passes through it untouched and keeps the defaults of RecordedSave,
        // while "save 3f0" has an odd digit count and is refused.
        std::optional<std::vector<std::uint8_t>> bytes;
        if (words.size() == 1) {
          bytes.emplace();  // an empty file
        } else if (words.size() == 2 && words[1] != "none" && words[1] != "refused") {
          bytes = BytesOfHex(words[1]);
        }
        if (bytes) {
          save.exists = true;
          save.bytes = std::move(*bytes);
        } else if (words.size() == 2 && words[1] == "refused") {
          save.exists = true;
          save.refused = true;
        } else if (words.size() != 2 || words[1] != "none") {
          return refuse(
              "expected \"save none\", \"save refused\" or \"save HEX\" (two lowercase hex digits a byte, at most " +
              std::to_string(kMaxRecordedSaveBytes) + " bytes)");
        }
        header_.save = std::move(save);
        return Taken::Nothing;
      }
      // The picture options come after the save and before the keys, once, from version 2 on.
      if (words[0] == "picture") {
        // A non-empty list is enough to show that a picture line was seen, because one without
        // options is refused.
        if (version_ < 2 || !header_.picture.empty() || keys_ > 0) {
          return refuse("a \"picture\" line belongs before the keys, once, in a version 2 recording");
        }
        if (words.size() < 2) return refuse("expected \"picture\" and the options that change the picture");
        for (std::size_t w = 1; w < words.size(); ++w) {
          if (words[w] != kPictureMarks && words[w] != kPictureSafeColours) {
            return refuse("unknown picture option '" + std::string(words[w]) + "' (marks or safe-colours)");
          }
          // Compares the word with the options before it on the line, so each may appear once.
          for (std::size_t seen = 1; seen < w; ++seen) {
            if (words[seen] == words[w]) return refuse("picture option '" + std::string(words[w]) + "' twice");
          }
          header_.picture.emplace_back(words[w]);
        }
        return Taken::Nothing;
      }
      if (words.size() == 1 && words[0] == "end") {
        expect_ = Expect::Nothing;
        return Taken::Nothing;
      }
      RecordedKey taken;
      std::optional<std::string> keyString;
      // The tests run left to right: the count guards the indexing, and keyString is filled only
      // if the rest of the line fits.
      if (words.size() != 3 || words[0] != "key" || !ParseNumber(words[1], taken.retrace) ||
          !(keyString = KeyOfToken(words[2]))) {
        return refuse("expected \"key RETRACE NAME\" or \"end\"");
      }
      // Equal retraces are allowed, as several keys may arrive on the same one.
      if (keys_ > 0 && taken.retrace < lastRetrace_) return refuse("the retrace goes backwards");
      // The limit is 7 * 86400 * 60 = 36288000; that retrace itself is still accepted.
      if (taken.retrace > kMaxRetrace) {
        return refuse("the retrace " + std::string(words[1]) + " is past " + std::to_string(kMaxRetrace) +
                      ", a week of waiting at the title");
      }
      // keys_ does not count this key yet, so the millionth is taken and the next one refused.
      if (keys_ >= kMaxKeys) return refuse("more than " + std::to_string(kMaxKeys) + " keys");
      taken.key = std::move(*keyString);
      lastRetrace_ = taken.retrace;
      ++keys_;
      key = std::move(taken);
      return Taken::Key;
    }
    case Expect::Nothing:
      return refuse("text after the end line");
    // Already answered before the switch.
    case Expect::Refused:
      break;
  }
  return Taken::Refused;
}

// Called in place of Line for a line the caller will not hand over, so it counts that line itself.
// Calling both for one line would put later line numbers out by one.
RecordingParser::Taken RecordingParser::Refuse(const std::string& what) {
  if (expect_ == Expect::Refused) return Taken::Refused;
  ++number_;
  error_ = "line " + std::to_string(number_) + ": " + what;
  expect_ = Expect::Refused;
  return Taken::Refused;
}

bool RecordingParser::Finish(bool lastLineEnded) {
  if (expect_ == Expect::Refused) return false;
  auto refuse = [this](std::size_t line, const std::string& what) {
    error_ = "line " + std::to_string(line) + ": " + what;
    expect_ = Expect::Refused;
    return false;
  };
  if (!lastLineEnded) return refuse(number_ + 1, "the last line has no line end: the recording was cut short");
  // Still waiting for the header here means there were no lines, or only notes and empty ones.
  if (expect_ == Expect::Header) return refuse(number_ + 1, "the file is empty: not a Korvane recording");
  if (expect_ != Expect::Nothing) {
    return refuse(number_ + 1, "the recording ends without its \"end\" line: it was cut short");
  }
  return true;
}

ParsedRecording ParseRecording(std::string_view text) {
  ParsedRecording parsed;
  RecordingParser parser;
  std::vector<RecordedKey> keys;
  // Starts true so that an empty text is reported as empty, not as cut short.
  bool ended = true;
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    ended = newline != std::string_view::npos;
    if (!ended) break;
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    RecordedKey key;
    const RecordingParser::Taken taken = parser.Line(line, key);
    // Finish then returns false and leaves the parser's own message in place.
    if (taken == RecordingParser::Taken::Refused) break;
    if (taken == RecordingParser::Taken::Key) keys.push_back(std::move(key));
  }
  if (!parser.Finish(ended)) {
    parsed.error = parser.Error();
    return parsed;
  }
  parsed.recording = parser.Header();
  // The parser keeps no keys in its header, so the ones gathered here are added to the copy.
  parsed.recording->keys = std::move(keys);
  return parsed;
}

// ---- recordings read from a file as they are played ----

RecordingStream::~RecordingStream() {
  if (file_ != nullptr) std::fclose(file_);
}

// The next line into `line` (without its line end): 1 for a line, 0 at the end of the file,
// -2 for a last line without its line end, -1 for a read error (errno set). A line longer
// than kMaxLineBytes (no line of the format comes near it) is cut to that length and marked,
// so memory stays that of one short line whatever the file holds.
int RecordingStream::ReadLine(std::string& line) {
  line.clear();
  overlong_ = false;
  bool any = false;
  for (;;) {
    // Also true before the first read, when both are zero. A line may span several refills, each
    // adding its piece to `line`.
    if (at_ == size_) {
      size_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
      at_ = 0;
      if (size_ == 0) {
        if (std::ferror(file_)) return -1;
        // Text without a newline before the end of the file is a cut last line; no text at all is
        // the plain end.
        return any ? -2 : 0;
      }
    }
    any = true;
    const char* begin = buffer_.data() + at_;
    const void* found = std::memchr(begin, '\n', size_ - at_);
    const std::size_t length =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - begin) : size_ - at_;
    // The limit is 2 * 65536 + 16 = 131088. The longest save line is "save " and 131072 digits,
    // 131077 in all, which leaves room for a carriage return.
    if (line.size() + length > kMaxLineBytes) overlong_ = true;
    if (line.size() < kMaxLineBytes) line.append(begin, std::min(length, kMaxLineBytes - line.size()));
    // Moves past the whole piece even when part of it was not kept, so the next call starts at the
    // next line and not in the middle of this one.
    at_ += length;
    if (found != nullptr) {
      ++at_;
      return 1;
    }
  }
}

std::unique_ptr<RecordingStream> RecordingStream::Open(const std::string& path, std::string& error) {
  FileResult failure;
  std::FILE* file = files::OpenFileSafely(path, "cannot read the recording", failure);
  if (file == nullptr) {
    error = failure.cause;
    return nullptr;
  }
  // The stream owns the file from here on, so each early return below closes it. The constructor
  // is private, which rules out make_unique.
  std::unique_ptr<RecordingStream> stream(new RecordingStream(file));
  // The whole file is checked before play, so a bad line is refused at once, not mid-game.
  RecordingParser check;
  std::string line;
  RecordedKey key;
  std::size_t bytes = 0;
  int got = 0;
  while ((got = stream->ReadLine(line)) == 1) {
    // The extra one stands for the newline, which ReadLine leaves out.
    bytes += line.size() + 1;
    if (bytes > kMaxRecordingBytes) {
      error = "larger than " + std::to_string(kMaxRecordingBytes >> 20) + " MiB: not a Korvane recording";
      return nullptr;
    }
    const RecordingParser::Taken taken =
        stream->Overlong(line) ? check.Refuse("the line is too long") : check.Line(line, key);
    // `got` is still 1 here, so the read error test is passed over and Finish returns false with
    // the line's error.
    if (taken == RecordingParser::Taken::Refused) break;
    if (taken == RecordingParser::Taken::Key) {
      ++stream->keys_;
      stream->lastKey_ = key.key;
    }
  }
  if (got == -1) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (!check.Finish(got != -2)) {
    error = check.Error();
    return nullptr;
  }
  stream->header_ = check.Header();
  // Back to the first line for Next. This also clears the end-of-file mark the check has left on
  // the stream.
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  stream->at_ = stream->size_ = 0;
  return stream;
}

// Runs the lines through parser_ from the version line on, passing over all that is not a key.
// Stopping at keys_ is what makes DropLastKey work: with three keys and one dropped, the third is
// never given.
bool RecordingStream::Next(RecordedKey& key) {
  std::string line;
  while (!done_ && given_ < keys_) {
    // A line that no longer parses (the file changed since it was checked) ends the keys.
    if (ReadLine(line) != 1 || Overlong(line)) break;
    const RecordingParser::Taken taken = parser_.Line(line, key);
    if (taken == RecordingParser::Taken::Key) {
      ++given_;
      return true;
    }
    if (taken == RecordingParser::Taken::Refused) break;
  }
  // Once the keys have ended they stay ended, so a later call does not read on past a bad line.
  done_ = true;
  return false;
}

ParsedRecording ReadRecording(const std::string& path) {
  ParsedRecording parsed;
  std::unique_ptr<RecordingStream> stream = RecordingStream::Open(path, parsed.error);
  if (!stream) return parsed;
  Recording recording = stream->Header();
  for (RecordedKey key; stream->Next(key);) recording.keys.push_back(key);
  parsed.recording = std::move(recording);
  return parsed;
}

std::string FormatRecording(const Recording& recording) {
  std::ostringstream out;
  out << FormatHeader(recording);
  for (const RecordedKey& key : recording.keys) out << "key " << key.retrace << ' ' << TokenOfKey(key.key) << '\n';
  out << "end\n";
  return out.str();
}

namespace {
constexpr const char* kCannotWrite = "cannot write the recording";
}

std::unique_ptr<RecordingWriter> RecordingWriter::Create(const std::string& path, std::uint32_t seed,
                                                         FileResult& result, const std::optional<RecordedSave>& save,
                                                         const std::vector<std::string>& picture) {
  // Put in place at once and written as the game goes: a game that dies keeps its keys.
  files::SafeWrite how;
  how.message = kCannotWrite;
  how.durability = files::Durability::Unsynced;
  std::FILE* file = files::CreateFileSafely(path, how, result);
  if (file == nullptr) return nullptr;
  // The writer owns the file from here, so a failed header write closes it on return.
  std::unique_ptr<RecordingWriter> writer(new RecordingWriter(file, path));
  Recording start;
  start.seed = seed;
  start.save = save;
  start.picture = picture;
  const std::string header = FormatHeader(start);
  // fputs may only fill the buffer; the flush brings a full disk to light now and puts the header
  // in the file before the first key.
  if (std::fputs(header.c_str(), file) < 0 || std::fflush(file) != 0) {
    result = FileResult::Failed(kCannotWrite, path, errno);
    return nullptr;
  }
  result = {};
  return writer;
}

// Without a call to Finish the file is closed with no "end" line, and the parser refuses such a
// recording as cut short.
RecordingWriter::~RecordingWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void RecordingWriter::Key(std::uint64_t retrace, std::string_view key) {
  // After a failure nothing more is written, so no later key can follow a gap.
  if (failed_ || file_ == nullptr) return;
  // The same limit as the parser's.
  if (keys_ >= kMaxKeys) {
    failed_ = true;  // a longer game would not replay; the recording stops being written
    return;
  }
  ++keys_;
  // Put together here rather than by fprintf, whose formatting the page would carry for this alone.
  const std::string line = "key " + std::to_string(retrace) + ' ' + TokenOfKey(key) + '\n';
  if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
    failed_ = true;
    error_ = errno;
    return;
  }
  // Counted only after the flush: if the fifth key fails, keys_ is 5 and written_ is 4.
  ++written_;
}

FileResult RecordingWriter::Finish() {
  if (file_ == nullptr) return {};
  if (!failed_ && std::fputs("end\n", file_) < 0) {
    failed_ = true;
    error_ = errno;
  }
  // Closing writes out what is still buffered, the "end" line included, so its result counts as a
  // write. file_ is cleared so that the destructor does not close it again.
  const int closed = std::fclose(file_);
  file_ = nullptr;
  // An earlier failure keeps its own error code.
  if (closed != 0 && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  if (!failed_) return {};
  if (keys_ >= kMaxKeys)
    return FileResult::Failed(kCannotWrite, path_, "more than " + std::to_string(kMaxKeys) + " keys");
  FileResult failure = FileResult::Failed(kCannotWrite, path_, error_);
  failure.cause += "; " + std::to_string(written_) + (written_ == 1 ? " key was" : " keys were") + " written";
  return failure;
}

std::string RecordingHost::PollKey() {
  std::string key = inner_.PollKey();
  // An empty string means no key was waiting, and nothing is recorded for it.
  if (!key.empty()) writer_.Key(inner_.RetraceCount(), key);
  return key;
}

std::string ReplayHost::PollKey() {
  std::string own = inner_.PollKey();  // keeps the host's events moving; a closed window still ends
  if (!Replaying()) return own;
  // A key recorded at retrace 130 is held back at 129 and given at 130. Until then the game sees
  // no key, and the player's own is dropped.
  if (inner_.RetraceCount() < keys_[next_].retrace) return {};
  return keys_[next_++].key;
}

void ReplayHost::WaitForKey() {
  if (!Replaying()) {
    inner_.WaitForKey();
    return;
  }
  inner_.Sleep(kKeyInterval);
  // The next PollKey compares this with the retrace count, which may stand still while the game
  // waits. Left as recorded, a later retrace might never be reached and the replay would hang.
  keys_[next_].retrace = 0;  // a key the game waits for comes now, whatever its retrace
}

}  // namespace korvane::files
