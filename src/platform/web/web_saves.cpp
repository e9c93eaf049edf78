// The save directory in IndexedDB.
#include "platform/web/web_saves.h"

#include <emscripten.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <vector>

namespace korvane::platform {

namespace {

// Both return 0, or what IndexedDB refused: 1 a full quota, 2 anything else. The page says
// what went wrong with the storage.
EM_ASYNC_JS(int, korvane_mount_saves, (const char* dir), { return await Module.korvane.mountSaves(UTF8ToString(dir)); });
EM_ASYNC_JS(int, korvane_sync_saves, (), { return await Module.korvane.syncSavesOut(); });
EM_JS(void, korvane_saved_out, (), { Module.korvane.gameSaved(); });

}  // namespace

bool MountWebSaves() { return korvane_mount_saves(kWebSaveDir) == 0; }

namespace {

// The whole of a small file, or nothing when it cannot be read.
std::optional<std::vector<char>> ReadWhole(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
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
void WriteWhole(const char* path, const std::vector<char>& bytes) {
  int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

int WebFileSystem::Rename(const char* from, const char* to) {
  // What the slot held, put back if IndexedDB refuses the new save: a save that failed
  // leaves the slot as it was, here as on a full disk.
  const std::optional<std::vector<char>> before = ReadWhole(to);
  if (save::FileSystem::Rename(from, to) != 0) return -1;
  if (int failure = korvane_sync_saves(); failure != 0) {
    if (before) {
      WriteWhole(to, *before);
    } else {
      save::FileSystem::Unlink(to);
    }
    // Natively these are a full disk and a refused write: the game shows its own message.
    errno = failure == 1 ? ENOSPC : EACCES;
    return -1;
  }
  korvane_saved_out();
  return 0;
}

}  // namespace korvane::platform
