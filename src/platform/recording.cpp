// Recorded games: the format, the writer and the two hosts that record and replay.
#include "platform/recording.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/keys.h"

namespace korvane::platform {

namespace {

// FormatHeader writes this word and ParseRecording compares against it exactly, so changing it
// would make every existing recording unreadable.
constexpr std::string_view kMagic = "korvane-recording";

// The token for a key string: its name, or "Ext=N" for an extended code the table lacks.
std::string TokenOfKey(std::string_view key) {
  // Names are tried first, so the numeric forms below only serve keys that NameOfKey does not
  // know. KeyOfToken tries them in the same order.
  if (std::optional<std::string> name = NameOfKey(key)) return *name;
  // An extended key is two bytes, a zero and then its code: the bytes 0 and 200 give "Ext=200" if
  // the table has no name for them.
  if (key.size() == 2 && key[0] == '\0') return "Ext=" + std::to_string(static_cast<unsigned char>(key[1]));
  std::string token = "Char=";
  // The cast to unsigned char keeps bytes above 127 positive, so byte 200 is written as 200 and
  // not as -56.
  token += std::to_string(key.empty() ? 0 : static_cast<unsigned char>(key[0]));
  return token;
}

// Accepts a number only if it fills the whole text: "12x" stops early at the x and is refused, as
// are a leading space or plus sign. A value too large for Number comes back as an error from
// from_chars. On failure, value may already have been written.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  // Twenty characters are enough for the largest 64-bit unsigned value, 18446744073709551615.
  if (text.empty() || text.size() > 20) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

std::optional<std::string> KeyOfToken(std::string_view token) {
  if (std::optional<std::string> key = KeyFromName(token)) return key;
  unsigned code = 0;
  if (token.starts_with("Ext=") && ParseNumber(token.substr(4), code) && code >= 1 && code <= 255) {
    return ExtendedKey(static_cast<int>(code));
  }
  if (token.starts_with("Char=") && ParseNumber(token.substr(5), code) && code >= 1 && code <= 255) {
    return std::string(1, static_cast<char>(code));
  }
  return std::nullopt;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// The high digit comes first, so byte 79 (0x4F) becomes "4f", the order BytesOfHex reads back.
std::string HexOf(const std::vector<std::uint8_t>& bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0xF];
  }
  return hex;
}

// Lowercase hex only, two digits a byte, as the writer writes it.
std::optional<std::vector<std::uint8_t>> BytesOfHex(std::string_view hex) {
  // Checked before anything is reserved, so an overlong line cannot cause a large allocation. An
  // odd length would leave half a byte.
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
    // The shift binds tighter than the or: "4f" gives 4 << 4 | 15 = 79.
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

// The lines before the keys: the version, the seed and what the recording says of the save.
std::string FormatHeader(const Recording& recording) {
  std::string header =
      std::string(kMagic) + ' ' + std::to_string(kRecordingVersion) + "\nseed " + std::to_string(recording.seed) + '\n';
  // Three cases stay distinct: no line when the recording says nothing of a save, "save none" when
  // there was no file, and a bare "save" when the file was empty. The save must precede the
  // picture, because the parser refuses it afterwards.
  if (recording.save) {
    if (!recording.save->exists) {
      header += "save none\n";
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
  std::vector<std::string_view> words;
  while (!line.empty()) {
    std::size_t space = line.find(' ');
    // A space at position 0 means an empty word, which is skipped, so leading and repeated spaces
    // do no harm: "key  5 F1" still gives three words. Without a further space, npos makes substr
    // take the rest.
    if (space != 0) words.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return words;
}

}  // namespace

// A state machine over the lines: header, seed, then the optional save and picture with the keys,
// then nothing after "end". The result is built in a separate local and moved into parsed only at
// the very end, so a refusal carries an error and no half-read recording.
ParsedRecording ParseRecording(std::string_view text) {
  ParsedRecording parsed;
  Recording recording;
  auto refuse = [&parsed](std::size_t line, const std::string& what) {
    parsed.error = "line " + std::to_string(line) + ": " + what;
    return parsed;
  };
  enum class Expect { Header, Seed, Keys, Nothing } expect = Expect::Header;
  int version = 0;
  std::size_t number = 0;
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    // Even a final "end" needs its line end, since a line without one may have lost its tail.
    if (newline == std::string_view::npos) {
      return refuse(number + 1, "the last line has no line end: the recording was cut short");
    }
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    // Blank lines and # lines are counted too, so the number in an error matches what a text
    // editor shows.
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> words = Words(line);
    switch (expect) {
      case Expect::Header: {
        if (words.size() != 2 || words[0] != kMagic || !ParseNumber(words[1], version)) {
          return refuse(number, "not a Korvane recording (it starts with \"" + std::string(kMagic) + " " +
                                    std::to_string(kRecordingVersion) + "\")");
        }
        if (version < 1 || version > kRecordingVersion) {
          return refuse(number, "a recording of version " + std::string(words[1]) +
                                    "; this korvane reads versions 1 to " + std::to_string(kRecordingVersion));
        }
        expect = Expect::Seed;
        break;
      }
      case Expect::Seed:
        if (words.size() != 2 || words[0] != "seed" || !ParseNumber(words[1], recording.seed)) {
          return refuse(number, "expected \"seed N\" with N from 0 to 4294967295");
        }
        expect = Expect::Keys;
        break;
      case Expect::Keys: {
        // A line of spaces only has no words at all.
        if (words.empty()) return refuse(number, "expected \"key RETRACE NAME\" or \"end\"");
        // The save comes right after the seed, at most once, and only from version 2 on.
        if (words[0] == "save") {
          if (version < 2 || recording.save || !recording.picture.empty() || !recording.keys.empty()) {
            return refuse(number, "a \"save\" line belongs right after the seed, once, in a version 2 recording");
          }
          RecordedSave save;
          std::optional<std::vector<std::uint8_t>> bytes;
          if (words.size() == 1) {
            bytes.emplace();  // an empty file
          } else if (words.size() == 2 && words[1] != "none") {
            bytes = BytesOfHex(words[1]);
          }
          // With no bytes, only "save none" may pass, leaving save as constructed; failed hex or
          // extra words are refused.
          if (bytes) {
            save.exists = true;
            save.bytes = std::move(*bytes);
          } else if (words.size() != 2 || words[1] != "none") {
            return refuse(number, "expected \"save none\" or \"save HEX\" (two lowercase hex digits a byte, at most " +
                                      std::to_string(kMaxRecordedSaveBytes) + " bytes)");
          }
          // Set for "save none" as well, which is how a second save line is recognised.
          recording.save = std::move(save);
          break;
        }
        // The picture options come after the save and before the keys, once, from version 2 on.
        if (words[0] == "picture") {
          if (version < 2 || !recording.picture.empty() || !recording.keys.empty()) {
            return refuse(number, "a \"picture\" line belongs before the keys, once, in a version 2 recording");
          }
          // A bare "picture" would leave the list empty, and the list being non-empty is what
          // marks the line as already seen.
          if (words.size() < 2) return refuse(number, "expected \"picture\" and the options that change the picture");
          for (std::size_t w = 1; w < words.size(); ++w) {
            if (words[w] != kPictureMarks && words[w] != kPictureSafeColours) {
              return refuse(number, "unknown picture option '" + std::string(words[w]) + "' (marks or safe-colours)");
            }
            // Compares with the earlier options only. As just two are known, a third is always
            // refused, so this loop stays short.
            for (std::size_t seen = 1; seen < w; ++seen) {
              if (words[seen] == words[w])
                return refuse(number, "picture option '" + std::string(words[w]) + "' twice");
            }
            recording.picture.emplace_back(words[w]);
          }
          break;
        }
        if (words.size() == 1 && words[0] == "end") {
          expect = Expect::Nothing;
          break;
        }
        RecordedKey key;
        std::optional<std::string> keyString;
        // The order matters: the token is looked at only once there are three words and the
        // retrace has parsed.
        if (words.size() != 3 || words[0] != "key" || !ParseNumber(words[1], key.retrace) ||
            !(keyString = KeyOfToken(words[2]))) {
          return refuse(number, "expected \"key RETRACE NAME\" or \"end\"");
        }
        // Equal retraces are allowed, as several keys can arrive between two retraces: 10, 10, 12
        // passes, while 10, 9 is refused. ReplayHost hands keys out strictly in this order.
        if (!recording.keys.empty() && key.retrace < recording.keys.back().retrace) {
          return refuse(number, "the retrace goes backwards");
        }
        if (recording.keys.size() >= kMaxKeys) {
          return refuse(number, "more than " + std::to_string(kMaxKeys) + " keys");
        }
        key.key = std::move(*keyString);
        recording.keys.push_back(std::move(key));
        break;
      }
      case Expect::Nothing:
        return refuse(number, "text after the end line");
    }
  }
  if (expect == Expect::Header) return refuse(number + 1, "the file is empty: not a Korvane recording");
  if (expect != Expect::Nothing)
    return refuse(number + 1, "the recording ends without its \"end\" line: it was cut short");
  parsed.recording = std::move(recording);
  return parsed;
}

ParsedRecording ReadRecording(const std::string& path) {
  ParsedRecording parsed;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    parsed.error = std::strerror(errno);
    return parsed;
  }
  std::string text;
  char buffer[1 << 16];
  // The last, shorter block makes read fail but still leaves a count above zero, so it is appended
  // before the loop ends.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Checked after each block, so text exceeds the limit by at most one 64 KiB buffer.
    if (text.size() > kMaxRecordingBytes) {
      parsed.error = "larger than " + std::to_string(kMaxRecordingBytes >> 20) + " MiB: not a Korvane recording";
      return parsed;
    }
  }
  if (in.bad()) {
    parsed.error = std::strerror(errno);
    return parsed;
  }
  return ParseRecording(text);
}

// Shares FormatHeader and TokenOfKey with RecordingWriter, so both produce the same lines.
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
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    result = FileResult::Failed(kCannotWrite, path, errno);
    return nullptr;
  }
  // The writer owns the file from here on, so the failing return below closes it through the
  // destructor.
  std::unique_ptr<RecordingWriter> writer(new RecordingWriter(file, path));
  Recording start;
  start.seed = seed;
  start.save = save;
  start.picture = picture;
  const std::string header = FormatHeader(start);
  // Flushed at once, so the seed and save are out of the program's buffer before the first key is
  // played.
  if (std::fputs(header.c_str(), file) < 0 || std::fflush(file) != 0) {
    result = FileResult::Failed(kCannotWrite, path, errno);
    return nullptr;
  }
  result = {};
  return writer;
}

// Closing without Finish writes no "end" line, so ParseRecording refuses such a file as cut short.
RecordingWriter::~RecordingWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void RecordingWriter::Key(std::uint64_t retrace, std::string_view key) {
  if (failed_ || file_ == nullptr) return;
  if (keys_ >= kMaxKeys) {
    failed_ = true;  // a longer game would not replay; the recording stops being written
    return;
  }
  ++keys_;
  const std::string token = TokenOfKey(key);
  // Each key is flushed as it comes, so a crash of the game does not lose the keys leading up to
  // it.
  if (std::fprintf(file_, "key %llu %s\n", static_cast<unsigned long long>(retrace), token.c_str()) < 0 ||
      std::fflush(file_) != 0) {
    failed_ = true;
    error_ = errno;
  }
}

FileResult RecordingWriter::Finish() {
  if (file_ == nullptr) return {};
  // After an earlier failure no "end" is written, so the incomplete file cannot pass for a whole
  // one.
  if (!failed_ && std::fputs("end\n", file_) < 0) {
    failed_ = true;
    error_ = errno;
  }
  // Closing writes out what is still buffered, so a full disk may show only here. The file is
  // closed even after a failure, and the pointer is cleared so the destructor does not close it
  // again.
  const int closed = std::fclose(file_);
  file_ = nullptr;
  // An earlier failure keeps its own error, since the first one is the cause.
  if (closed != 0 && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  if (!failed_) return {};
  if (keys_ >= kMaxKeys)
    return FileResult::Failed(kCannotWrite, path_, "more than " + std::to_string(kMaxKeys) + " keys");
  return FileResult::Failed(kCannotWrite, path_, error_);
}

std::string RecordingHost::PollKey() {
  std::string key = inner_.PollKey();
  // Stamped with the inner host's retrace count, the same measure ReplayHost compares against.
  if (!key.empty()) writer_.Key(inner_.RetraceCount(), key);
  return key;
}

std::string ReplayHost::PollKey() {
  std::string own = inner_.PollKey();  // keeps the host's events moving; a closed window still ends
  // During a replay the player's own key is dropped; once the recorded keys run out, it passes
  // through.
  if (!Replaying()) return own;
  // A key recorded at retrace 120 is held back, with empty polls, until the count reaches 120.
  // Each later poll then gives one key.
  if (inner_.RetraceCount() < keys_[next_].retrace) return {};
  return keys_[next_++].key;
}

void ReplayHost::WaitForKey() {
  if (!Replaying()) {
    inner_.WaitForKey();
    return;
  }
  inner_.Sleep(kKeyInterval);
  // The count is unsigned and so never below 0, which makes the next PollKey return this key at
  // once. Without this, a game that waits without asking for retraces would never reach the
  // recorded count.
  keys_[next_].retrace = 0;  // a key the game waits for comes now, whatever its retrace
}

}  // namespace korvane::platform
