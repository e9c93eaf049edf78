// "korvane.sav" in the current directory: replaced safely on save, read at most 409 bytes on
// load, and every failure mapped to the message the game shows.
#pragma once

#include <string>
#include <vector>

#include "save/file_system.h"
#include "save/save_format.h"

namespace korvane::save {

inline constexpr const char* kSaveFileName = "korvane.sav";
// Temporaries are made beside the save and renamed over it; a save killed half-way may leave
// one of these behind, never a torn "korvane.sav".
inline constexpr const char* kTempPrefix = "korvane.sav.tmp-";

// Where in a save or a load a failure happened.
enum class FileOp {
  SaveOpen,   // looking at the old file, creating the temporary
  SaveWrite,  // writing, syncing, closing, renaming into place
  LoadOpen,   // opening (or creating) the file to load
  LoadRead,   // reading and closing it
};

// The message shown for a failure: "Path not found", "Permission denied",
// "Path/File access error", "Too many files" or "Disk full".
const char* FileErrorMessage(FileOp op, int error);

struct FileResult {
  const char* message = nullptr;  // null on success
  int error = 0;                  // the errno behind the message
  std::string warning;            // a success with a caveat, for standard error
  explicit operator bool() const { return message == nullptr; }
};

// Writes the bytes to a new temporary in the current directory (exclusive create), syncs and
// renames it over "korvane.sav", then syncs the directory. On any failure the temporary is
// removed and the old file stays byte for byte. The old file's permission bits are kept; a new
// one gets 0666 less the umask. A read-only "korvane.sav" is refused, even for root, and so is
// one that is a symbolic link or not a regular file.
FileResult WriteSaveFile(FileSystem& files, const SaveBytes& bytes);

// Opens "korvane.sav" for reading and writing, read-only when that is refused, creating it
// empty when missing (never through a symbolic link), and reads at most 409 bytes. Anything
// but a regular file is refused without blocking.
FileResult ReadSaveFile(FileSystem& files, std::vector<std::uint8_t>& bytes);

}  // namespace korvane::save
