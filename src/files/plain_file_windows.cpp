// Opening files the player names on Windows: only regular files (or new ones), never a folder
// or a device such as CON or a named pipe, which would hang the game or swallow the data.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "files/plain_file.h"
#include "files/windows_files.h"

namespace korvane::platform {

namespace {

std::string KindOf(DWORD type) {
  if (type == FILE_TYPE_PIPE) return "it is a pipe, not a regular file";
  if (type == FILE_TYPE_CHAR) return "it is a device, not a regular file";
  return "it is not a regular file";
}

}  // namespace

std::string NotPlainFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return KindOf(FILE_TYPE_CHAR);
  return {};
}

std::FILE* OpenPlainFile(const std::string& path, PlainFileUse use, const char* message, FileResult& failure) {
  if (std::string why = NotPlainFile(path); !why.empty()) {
    failure = FileResult::Failed(message, path, why);
    return nullptr;
  }
  const bool write = use == PlainFileUse::Write;
  HANDLE handle = ::CreateFileW(Widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                write ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    failure = FileResult::Failed(message, path, WindowsErrorText(error));
    failure.error = static_cast<int>(error);
    return nullptr;
  }
  auto giveUp = [&](std::string why) {
    ::CloseHandle(handle);
    failure = FileResult::Failed(message, path, std::move(why));
    return nullptr;
  };
  // A name such as CON or \\.\pipe\x opens something that is no file on a disk.
  if (const DWORD type = ::GetFileType(handle); type != FILE_TYPE_DISK) return giveUp(KindOf(type));
  // Emptied only now that it is known to be a regular file.
  if (write && !::SetEndOfFile(handle)) return giveUp(WindowsErrorText(::GetLastError()));
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), (write ? 0 : _O_RDONLY) | _O_BINARY);
  if (fd < 0) return giveUp("no free file handle");
  std::FILE* file = ::_fdopen(fd, write ? "wb" : "rb");
  if (file == nullptr) {
    const int error = errno;
    ::_close(fd);  // closes the handle too
    failure = FileResult::Failed(message, path, error);
    return nullptr;
  }
  failure = {};
  return file;
}

}  // namespace korvane::platform
