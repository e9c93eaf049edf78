// The save directory in the browser: a folder of the in-memory file system mirrored to
// IndexedDB, read in before the game starts and written out after each save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "save/file_system.h"

namespace korvane::app {

// The folder the page keeps "korvane.sav" in.
inline constexpr const char* kWebSaveDir = "/save";

// Makes the save folder and reads it in from IndexedDB; false when the browser gives no
// storage, and saves then last only until the page closes (the page says so).
bool MountWebSaves();

// The page's "Load save from a file": the file's bytes put in the slot by the game's own save,
// the file system's ordinary one (the page writes the folder out to IndexedDB afterwards, as
// the game may be waiting on it). "" when the save is in place, else what the player is told;
// a file that is not 409 bytes long is refused and the slot left as it was.
std::string StoreUploadedSave(const std::uint8_t* bytes, std::size_t length);

// The real file system, except that putting a new save in place also writes the folder out
// to IndexedDB; when that fails the save fails as a full or refused disk does natively.
class WebFileSystem final : public save::FileSystem {
 public:
  // The runtime's fsync writes the whole folder out to IndexedDB itself, with no watchdog, and
  // waits for it: a browser whose storage never answers would hold the save for ever. The
  // folder is written out, watched, once the new save has its name (RenameAt, LinkAt).
  int Fsync(int) override { return 0; }
  int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override;
  int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) override;

 private:
  // After the new save took the name "korvane.sav": writes the folder out, or puts the slot
  // back as it was (`before`) and fails as a full or refused disk does natively.
  int WriteOut(int dir, const char* to, int placed, const struct SlotCopy& before);
};

}  // namespace korvane::app
