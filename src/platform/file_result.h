// The outcome of writing or reading a file, in one style for every file the program touches
// (the saved game, screenshots, icons, recordings): success, or what failed in the words the
// player sees, with the system's error, its plain cause and the file's path for the log.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace korvane::platform {

struct FileResult {
  const char* message = nullptr;  // null on success; else what failed ("Disk full", ...)
  int error = 0;                  // the errno behind it, 0 when none
  std::string cause;              // the plain reason ("No space left on device")
  std::string path;               // the file's full path
  std::string warning;            // a success with a caveat
  explicit operator bool() const { return message == nullptr; }

  // A failure with the system's reason for an errno.
  static FileResult Failed(const char* message, std::string path, int error) {
    FileResult result;
    result.message = message;
    result.error = error;
    result.cause = error != 0 ? std::strerror(error) : "unknown error";
    result.path = std::move(path);
    return result;
  }
  // A failure whose reason is not an errno (a library's message, a limit).
  static FileResult Failed(const char* message, std::string path, std::string cause) {
    FileResult result;
    result.message = message;
    result.cause = std::move(cause);
    result.path = std::move(path);
    return result;
  }
};

}  // namespace korvane::platform
