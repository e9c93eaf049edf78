// "korvane.sav" in its folder (see save_location.h): replaced safely on save, read at most 409
// bytes on load, and every failure mapped to the message the game shows.
#pragma once

#include <string>
#include <vector>

#include "platform/file_result.h"
#include "save/file_system.h"
#include "save/save_format.h"
#include "save/save_location.h"

namespace korvane::save {

inline constexpr const char* kSaveFileName = "korvane.sav";
// A save's temporary gets this name followed by "<pid>-<counter>", and only for the moment
// between linking it into the folder and renaming it over "korvane.sav" (on file systems
// without unnamed temporaries, from its creation on). Its writer holds an open-file-description
// write lock on it all the while, so a temporary whose lock is free is one nobody will finish:
// the next successful save in the folder removes it.
inline constexpr const char* kTempPrefix = "korvane.sav.tmp-";

// Where in a save or a load a failure happened.
enum class FileOp {
  SaveOpen,    // opening the folder, looking at the old file, opening it to write in place
  SaveCreate,  // making the folder, creating the temporary, giving a new file its name
  SaveWrite,   // writing, syncing, renaming into place
  LoadFolder,  // opening the folder
  LoadOpen,    // opening "korvane.sav" itself
  LoadRead,    // reading and closing it
};

// The message shown for a failure: "File not found", "Path not found", "Permission denied",
// "Path/File access error", "Too many files" or "Disk full".
const char* FileErrorMessage(FileOp op, int error);

// The program's file result, with the one thing only a save can tell.
struct FileResult : platform::FileResult {
  bool inPlace = false;  // the save overwrote korvane.sav itself (see WriteSaveFile)
};

// Saves the bytes as "korvane.sav" in the location's folder, making the folder first when the
// location asks for it. The bytes go to a new temporary (unnamed where the file system allows
// it), which is synced, named and renamed over the old file; then the folder is synced and
// stale temporaries of dead saves are removed. On any failure the old file stays byte for
// byte and no temporary is left. The old file's permission bits are kept (and its owner where
// the system allows it); a new one gets 0666 less the umask, always with its owner's write bit.
// A read-only "korvane.sav" is refused, even for root, and so is one that is a symbolic link
// or not a regular file.
//
// Two cases are written in place instead (write, truncate to 409, sync): a save with other hard
// links, whose links a rename would break, and a writable save in a folder that refuses a new
// file. A failure part-way there puts the old bytes back as far as it can.
FileResult WriteSaveFile(FileSystem& files, const SaveLocation& location, const SaveBytes& bytes);

// Reads at most 409 bytes of "korvane.sav" in the location's folder. Creates nothing: a missing
// file, or a data folder not made yet, is "File not found". Never follows a symbolic link, and
// refuses anything but a regular file without blocking.
FileResult ReadSaveFile(FileSystem& files, const SaveLocation& location, std::vector<std::uint8_t>& bytes);

}  // namespace korvane::save
