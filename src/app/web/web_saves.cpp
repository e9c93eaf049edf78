// The save directory in IndexedDB.
#include "app/web/web_saves.h"

#include <emscripten.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "save/save_file.h"
#include "save/save_format.h"
#include "save/save_location.h"

namespace korvane::app {

namespace {

// Both return 0, or what IndexedDB refused: 1 a full quota, 2 anything else. The page says
// what went wrong with the storage.
EM_ASYNC_JS(int, korvane_mount_saves, (const char* dir),
            { return await Module.korvane.mountSaves(UTF8ToString(dir)); });
EM_ASYNC_JS(int, korvane_sync_saves, (), { return await Module.korvane.syncSavesOut(); });

}  // namespace

bool MountWebSaves() { return korvane_mount_saves(kWebSaveDir) == 0; }

namespace {

// The file system for a save the page puts in place. The page calls in while the game is
// suspended, and an fsync here would suspend too (the browser's fsync writes the folder out
// to IndexedDB, which waits), which a call made during a suspension must not do; the page
// writes the folder out itself once the save is in place.
class UploadFileSystem final : public save::FileSystem {
 public:
  int Fsync(int) override { return 0; }
};

}  // namespace

std::string StoreUploadedSave(const std::uint8_t* bytes, std::size_t length) {
  if (length != save::kSaveFileSize) {
    return "That file is not a Korvane save: a save is exactly " + std::to_string(save::kSaveFileSize) +
           " bytes, this one has " + std::to_string(length) + ". The stored save is unchanged.";
  }
  save::SaveBytes saved{};
  std::memcpy(saved.data(), bytes, saved.size());
  save::SaveLocation location;
  location.directory = location.shownDirectory = kWebSaveDir;
  location.source = save::SaveLocationSource::SaveDirOption;
  UploadFileSystem files;
  const save::FileResult result = save::WriteSaveFile(files, location, saved);
  if (!result)
    return std::string("The save could not be stored (") + result.message + ": " + result.cause +
           "). The stored save is unchanged.";
  return {};
}

namespace {

// The whole of a small file, or nothing when it cannot be read.
std::optional<std::vector<char>> ReadWhole(int dir, const char* path) {
  int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<char> bytes;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  ::close(fd);
  if (n < 0) return std::nullopt;
  return bytes;
}

// Puts the bytes back as the whole of the file.
void WriteWhole(int dir, const char* path, const std::vector<char>& bytes) {
  int fd = ::openat(dir, path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

bool IsSlot(const char* name) { return std::strcmp(name, "korvane.sav") == 0; }

}  // namespace

// What the slot held before a save put a new file in its place.
struct SlotCopy {
  std::optional<std::vector<char>> bytes;
};

int WebFileSystem::WriteOut(int dir, const char* to, int placed, const SlotCopy& before) {
  if (placed != 0 || !IsSlot(to)) return placed;
  if (int failure = korvane_sync_saves(); failure != 0) {
    // What the slot held is put back if IndexedDB refuses the new save: a save that failed
    // leaves the slot as it was, here as on a full disk.
    if (before.bytes) {
      WriteWhole(dir, to, *before.bytes);
    } else {
      save::FileSystem::UnlinkAt(dir, to, 0);
    }
    // Natively these are a full disk and a refused write: the game shows its own message. A
    // full quota is "Disk full" even for a first save: it is no shortage of names in a folder
    // ("Too many files"), and EFBIG is the one error the game always calls so.
    errno = failure == 1 ? EFBIG : EACCES;
    return -1;
  }
  return 0;
}

int WebFileSystem::RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  const SlotCopy before{IsSlot(to) ? ReadWhole(toDir, to) : std::nullopt};
  return WriteOut(toDir, to, save::FileSystem::RenameAt(fromDir, from, toDir, to, flags), before);
}

int WebFileSystem::LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) {
  const SlotCopy before{IsSlot(to) ? ReadWhole(toDir, to) : std::nullopt};
  return WriteOut(toDir, to, save::FileSystem::LinkAt(fromDir, from, toDir, to, flags), before);
}

}  // namespace korvane::app
