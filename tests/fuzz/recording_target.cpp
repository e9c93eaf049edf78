// The recording fuzz targets' bodies, shared by the libFuzzer binaries and the corpus replay.
#include "fuzz/recording_target.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/recording.h"
#include "game/game.h"
#include "game/play.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "input/keys.h"
#include "save/file_system.h"

namespace korvane::fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A key string some keyboard gives: one character other than code 0, or code 0 and a code.
bool IsKeyString(std::string_view key) {
  if (key.size() == 1) return key[0] != '\0';
  return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

// A refusal reads "line N: why", N from 1 to one past the input's last line.
void CheckRefusal(std::string_view text, const std::string& error) {
  Check(error.starts_with("line "));
  const std::size_t colon = error.find(": ");
  Check(colon != std::string::npos && colon > 5 && colon < 5 + 21 && colon + 2 < error.size());
  std::size_t line = 0;
  for (std::size_t i = 5; i < colon; ++i) {
    Check(error[i] >= '0' && error[i] <= '9');
    line = line * 10 + static_cast<std::size_t>(error[i] - '0');
  }
  std::size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  Check(line >= 1 && line <= lines + 1);
}

// No saved game, and no save ever lands: every call fails as a missing or locked file does.
class NoFiles final : public save::FileSystem {
 public:
  int OpenAt(int, const char*, int, mode_t) override { return Fail(ENOENT); }
  ssize_t Read(int, void*, std::size_t) override { return Fail(EBADF); }
  ssize_t Write(int, const void*, std::size_t) override { return Fail(EBADF); }
  int Fsync(int) override { return Fail(EBADF); }
  int Fchmod(int, mode_t) override { return Fail(EBADF); }
  int Fchown(int, uid_t, gid_t) override { return Fail(EBADF); }
  int Close(int) override { return Fail(EBADF); }
  int RenameAt(int, const char*, int, const char*, unsigned) override { return Fail(EACCES); }
  int LinkAt(int, const char*, int, const char*, int) override { return Fail(EACCES); }
  int UnlinkAt(int, const char*, int) override { return Fail(EACCES); }
  int MkdirAt(int, const char*, mode_t) override { return Fail(EACCES); }
  int Fstat(int, struct stat*) override { return Fail(EBADF); }
  int FstatAt(int, const char*, struct stat*, int) override { return Fail(ENOENT); }
  int AccessAt(int, const char*, int, int) override { return Fail(EACCES); }

 private:
  static int Fail(int error) {
    errno = error;
    return -1;
  }
};

}  // namespace

void ParseRecordingChecked(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const files::ParsedRecording parsed = files::ParseRecording(text);
  if (!parsed.recording) {
    CheckRefusal(text, parsed.error);
    return;
  }
  Check(parsed.error.empty());
  const files::Recording& recording = *parsed.recording;
  Check(recording.keys.size() <= files::kMaxKeys);
  for (std::size_t i = 0; i < recording.keys.size(); ++i) {
    Check(IsKeyString(recording.keys[i].key));
    if (i > 0) Check(recording.keys[i - 1].retrace <= recording.keys[i].retrace);
  }
  // Written out, it reads back the same, and writing that gives the same text.
  const std::string written = files::FormatRecording(recording);
  const files::ParsedRecording again = files::ParseRecording(written);
  Check(again.recording.has_value() && *again.recording == recording);
  Check(files::FormatRecording(*again.recording) == written);
}

void PlayRecordingChecked(const std::uint8_t* data, std::size_t size) {
  const files::ParsedRecording parsed =
      files::ParseRecording(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.recording) return;
  files::Recording recording = *parsed.recording;
  if (recording.keys.size() > kPlayedKeys) recording.keys.resize(kPlayedKeys);

  platform::Screen screen;
  hosts::headless::HeadlessHost host(hosts::headless::ScriptFromRecording(recording), 43200.0);
  platform::Kit kit(screen, host);
  platform::Random random(recording.seed);
  NoFiles files;
  game::Context context{kit, host, random, files};
  game::Game game;
  game.display.backgroundMode = 1;
  display::InitDisplay(game.display, game.paletteBuffer, kit);

  auto checkGame = [&game](const game::PiecePosition& position) {
    Check(position.pieceRow >= 1 && position.pieceRow <= 18 && position.pieceCol >= 1 && position.pieceCol <= 20);
    for (int r = 0; r <= game::kBoardSize + 1; ++r) {
      for (int c = 0; c <= game::kBoardSize + 1; ++c) {
        const bool border = r == 0 || c == 0 || r == game::kBoardSize + 1 || c == game::kBoardSize + 1;
        const game::CellValue v = game.board(r, c);
        Check(border ? v == 0 : v >= 0 && v <= 9);  // nothing can be loaded here
        if (!border) Check(game.marks(r, c) == 0);
      }
    }
    for (game::CellValue gem : game.piece) Check(gem >= 1 && gem <= 9);
  };

  try {
    game::Play play(game, context);
    checkGame(play.Position());
    // The key loop as the game runs it, until Escape or the recording runs out.
    while (!play.TakeKey(platform::FlushAndWaitForKey(host)).quit) checkGame(play.Position());
  } catch (const platform::QuitRequested&) {
    // The recording ran out.
  }
}

}  // namespace korvane::fuzz
