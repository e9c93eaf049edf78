// Files the player names on the command line (a screenshot, a recording to write or to
// replay): opened without ever blocking, and only when they are regular files (or, to write,
// new ones). A FIFO, a device or a socket there would hang the open or swallow the data.
#pragma once

#include <cstdio>
#include <string>

#include "platform/file_result.h"

namespace korvane::platform {

enum class PlainFileUse { Read, Write };

// The file as a stream ("rb" or "wb"); to write, it is created (0666 less the umask) or
// emptied. Null, with `failure` saying why under `message`, when it cannot be opened or is
// not a regular file.
std::FILE* OpenPlainFile(const std::string& path, PlainFileUse use, const char* message, FileResult& failure);

// Empty when the path is a regular file or names nothing yet; else why it cannot be used
// ("it is a FIFO", "it is a folder", ...). Looks without opening, so nothing can block.
std::string NotPlainFile(const std::string& path);

}  // namespace korvane::platform
