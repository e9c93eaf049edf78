// The one way the program writes a file the player owns (the settings, the log, recordings,
// screenshots, the save a replay starts from) and the one way it reads one (the settings, a key
// script, a recording). The saved game itself has its own writer in save/, built from the same
// steps (temp_steps.h).
//
// A write goes to a temporary in the file's own folder whose name nobody can guess (or to an
// unnamed one), made with O_CREAT|O_EXCL|O_NOFOLLOW, written, synced where asked, and renamed
// over the file, so the file is the old one or the new one, never half of either. Nothing is
// ever written through a symbolic link: one at the file's path is refused, and none can be
// planted at the temporary's. A new file's mode comes from the umask, never less than its
// owner's read and write; folders the writer makes are 0700.
//
// A read opens with O_NOFOLLOW|O_NONBLOCK, so a symbolic link is refused and a FIFO or a device
// never holds the program; only a regular file is read, at most `maxBytes` of it. Every failure
// comes back as a FileResult; nothing throws.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/file_result.h"

namespace korvane::files {

enum class Durability {
  Synced,    // the file and its folder are synced before the write counts as done
  Unsynced,  // a file whose loss in a power cut costs nothing (a screenshot, the log)
};
enum class Existing {
  Replace,  // an existing regular file is replaced
  Refuse,   // an existing file is left alone and the write refused
};
enum class Folders {
  MustExist,    // a missing folder is a failure
  MakeMissing,  // missing folders are made, each 0700
};

struct SafeWrite {
  const char* message = "cannot write";  // the FileResult's message on failure
  Durability durability = Durability::Synced;
  Existing existing = Existing::Replace;
  Folders folders = Folders::MustExist;
};

// Writes the bytes as the whole of the file at `path` (see above).
platform::FileResult WriteFileSafely(const std::string& path, std::string_view bytes, const SafeWrite& how = {});

// The same for a file written as the program goes (a recording): the file is put in place at
// once, empty, and the stream writes it from there, so a program that dies keeps what it
// wrote. Null, with the failure in `result`, when it cannot be made.
std::FILE* CreateFileSafely(const std::string& path, const SafeWrite& how, platform::FileResult& result);

// Reads the whole regular file at `path`, at most `maxBytes` (a larger one is refused).
platform::FileResult ReadFileSafely(const std::string& path, std::size_t maxBytes, std::string& bytes,
                                    const char* message = "cannot read");

// The regular file at `path` as a stream to read ("rb"), opened as ReadFileSafely opens it;
// null, with the failure in `result`, otherwise.
std::FILE* OpenFileSafely(const std::string& path, const char* message, platform::FileResult& result);

// Whether a failed read or write found no file (or no folder) at the path.
bool IsMissing(const platform::FileResult& result);

// Empty when the path names a regular file or nothing yet; else why no file can be written or
// read there ("it is a symbolic link", "it is a FIFO, not a regular file", "it is a folder").
// Looks without opening, so nothing can block.
std::string NotRegularFile(const std::string& path);

}  // namespace korvane::files
