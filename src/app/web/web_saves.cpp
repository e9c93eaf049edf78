// The save directory in IndexedDB.
#include "app/web/web_saves.h"

#include <emscripten.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

namespace korvane::platform {

namespace {

// Both return 0, or what IndexedDB refused: 1 a full quota, 2 anything else. The page says
// what went wrong with the storage.
EM_ASYNC_JS(int, korvane_mount_saves, (const char* dir),
            { return await Module.korvane.mountSaves(UTF8ToString(dir)); });
EM_ASYNC_JS(int, korvane_sync_saves, (), { return await Module.korvane.syncSavesOut(); });
EM_JS(void, korvane_saved_out, (), { Module.korvane.gameSaved(); });

}  // namespace

bool MountWebSaves() { return korvane_mount_saves(kWebSaveDir) == 0; }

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
    // Natively these are a full disk and a refused write: the game shows its own message.
    errno = failure == 1 ? ENOSPC : EACCES;
    return -1;
  }
  korvane_saved_out();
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

}  // namespace korvane::platform
