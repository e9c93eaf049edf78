// The save directory in IndexedDB.
#include "platform/web/web_saves.h"

#include <emscripten.h>

#include <cerrno>

namespace korvane::platform {

namespace {

// Both return 0, or what IndexedDB refused: 1 a full quota, 2 anything else. The page says
// what went wrong with the storage.
EM_ASYNC_JS(int, korvane_mount_saves, (const char* dir), { return await Module.korvane.mountSaves(UTF8ToString(dir)); });
EM_ASYNC_JS(int, korvane_sync_saves, (), { return await Module.korvane.syncSavesOut(); });
EM_JS(void, korvane_saved_out, (), { Module.korvane.gameSaved(); });

}  // namespace

bool MountWebSaves() { return korvane_mount_saves(kWebSaveDir) == 0; }

int WebFileSystem::Rename(const char* from, const char* to) {
  if (save::FileSystem::Rename(from, to) != 0) return -1;
  if (int failure = korvane_sync_saves(); failure != 0) {
    // Natively these are a full disk and a refused write: the game shows its own message.
    errno = failure == 1 ? ENOSPC : EACCES;
    return -1;
  }
  korvane_saved_out();
  return 0;
}

}  // namespace korvane::platform
