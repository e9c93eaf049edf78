// The save directory in IndexedDB.
#include "platform/web/web_saves.h"

#include <emscripten.h>

#include <cerrno>
#include <fstream>
#include <iterator>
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
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

int WebFileSystem::Rename(const char* from, const char* to) {
  // What the slot held, put back if IndexedDB refuses the new save: a save that failed
  // leaves the slot as it was, here as on a full disk.
  const std::optional<std::vector<char>> before = ReadWhole(to);
  if (save::FileSystem::Rename(from, to) != 0) return -1;
  if (int failure = korvane_sync_saves(); failure != 0) {
    if (before) {
      std::ofstream out(to, std::ios::binary | std::ios::trunc);
      out.write(before->data(), static_cast<std::streamsize>(before->size()));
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
