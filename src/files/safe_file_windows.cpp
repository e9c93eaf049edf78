// Writing and reading the player's files on Windows: a temporary made with CREATE_NEW (which
// never opens what is already at the name, a link included) in the file's folder, flushed where
// asked and moved over the file with write-through; a read opens the file itself, never what a
// reparse point (a symbolic link, a junction) leads to, and only a file on a disk.
#define _CRT_RAND_S  // rand_s, the system's randomness, in stdlib.h
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>

#include "files/safe_file.h"
#include "files/windows_files.h"

namespace korvane::files {

namespace {

using platform::FileResult;

// Keeps the Windows error code in `error` beside its text; IsMissing compares against these codes,
// not errno values.
FileResult Failed(const char* message, const std::string& path, DWORD error) {
  FileResult result = FileResult::Failed(message, path, WindowsErrorText(error));
  result.error = static_cast<int>(error);
  return result;
}

// Empty means no objection. The reparse point is tested first because a link to a folder carries
// the folder attribute as well.
std::string KindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "it is a symbolic link";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return "it is a device, not a regular file";
  return {};
}

// Called only for a handle whose type is not FILE_TYPE_DISK; the last line also takes the unknown
// type.
std::string KindOfHandle(DWORD type) {
  if (type == FILE_TYPE_PIPE) return "it is a pipe, not a regular file";
  if (type == FILE_TYPE_CHAR) return "it is a device, not a regular file";
  return "it is not a regular file";
}

// The folder and the name: both separators count.
bool Split(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.find_last_of("/\\");
  // A separator at position 0 is kept as the folder: "/c.toml" gives "/" and "c.toml", while
  // "a\b/c.toml" gives "a\b" and "c.toml".
  folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name.empty() && name != "." && name != "..";
}

bool MakeFolders(const std::string& folder) {
  // Makes each leading part in turn, parents first. For "C:\a\b" the parts are "C:", skipped as a
  // drive, then "C:\a", then the whole path, where `end` is npos and the loop returns. Starting at
  // 1 passes over a leading separator.
  for (std::size_t end = folder.find_first_of("/\\", 1);; end = folder.find_first_of("/\\", end + 1)) {
    const std::string prefix = folder.substr(0, end);
    if (!prefix.empty() && prefix.back() != ':' && !::CreateDirectoryW(Widen(prefix).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
    if (end == std::string::npos) return true;
  }
}

std::string RandomHex() {
  std::uint64_t bits = 0;
  for (int half = 0; half < 2; ++half) {
    unsigned int word = 0;
    if (::rand_s(&word) != 0) word = static_cast<unsigned int>(::GetTickCount64() ^ ::GetCurrentProcessId());
    // Two 32-bit draws fill the 64 bits that 16 hexadecimal digits can show.
    bits = (bits << 32) | word;
  }
  std::string hex(16, '0');
  // Highest digit first: i = 0 shifts by 60 and i = 15 by 0, so leading zeros are kept and the
  // length is fixed.
  for (int i = 0; i < 16; ++i) hex[static_cast<std::size_t>(i)] = "0123456789abcdef"[(bits >> (4 * (15 - i))) & 0xF];
  return hex;
}

// Writes the bytes to a new temporary beside the file and moves it over the file; the handle
// of the file now at the path in `published` when asked for.
FileResult Publish(const std::string& path, std::string_view bytes, const SafeWrite& how, HANDLE* published) {
  std::string folder, name;
  if (!Split(path, folder, name)) return FileResult::Failed(how.message, path, "it names no file");
  if (how.folders == Folders::MakeMissing && !MakeFolders(folder)) return Failed(how.message, path, ::GetLastError());
  const DWORD old = ::GetFileAttributesW(Widen(path).c_str());
  if (old != INVALID_FILE_ATTRIBUTES) {
    // Looked at before a temporary exists, so these refusals leave nothing to clean up.
    if (std::string why = KindOf(old); !why.empty()) return FileResult::Failed(how.message, path, why);
    if (how.existing == Existing::Refuse) return FileResult::Failed(how.message, path, "it exists already");
  }
  // The temporary sits in the file's own folder, so the move stays on one volume. For "C:\x.toml"
  // the folder is "C:" and the prefix "C:\.x.toml.tmp-".
  const std::string prefix = folder + "\\." + name + ".tmp-";
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = Widen(prefix + RandomHex());
    // FILE_SHARE_DELETE is needed because the file is moved to its final name while this handle is
    // still open; without it the move would fail with a sharing violation.
    file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Only a name already taken is worth another random one; a missing folder or a denied access
    // would fail the same way each time.
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return Failed(how.message, path, ::GetLastError());
  // Callers pass GetLastError() as the argument, so the code is taken before the two calls here
  // can replace it. The handle is closed before the delete so that the name goes away at once.
  auto abandon = [&](DWORD error) {
    ::CloseHandle(file);
    ::DeleteFileW(temp.c_str());
    return Failed(how.message, path, error);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile counts in 32 bits, so larger contents go out in pieces of at most 1 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr)) return abandon(::GetLastError());
    // A write that succeeds without taking a byte would otherwise keep this loop going forever.
    if (wrote == 0) return abandon(ERROR_DISK_FULL);
    done += wrote;
  }
  // The contents are flushed before the move, so the path does not come to name a file whose bytes
  // are not yet on the disk.
  if (how.durability == Durability::Synced && !::FlushFileBuffers(file)) return abandon(::GetLastError());
  // Without the replace flag the move itself fails on an existing name, which also covers a file
  // that appeared after the check above.
  const DWORD replace = how.existing == Existing::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (!::MoveFileExW(temp.c_str(), Widen(path).c_str(), replace | MOVEFILE_WRITE_THROUGH)) {
    return abandon(::GetLastError());
  }
  // The handle follows the file through the move, so it now stands for the file at `path`.
  // Ownership passes to the caller when asked for.
  if (published != nullptr) {
    *published = file;
  } else {
    ::CloseHandle(file);
  }
  return {};
}

HANDLE OpenForReading(const std::string& path, const char* message, FileResult& result) {
  // Sharing everything lets the file be read while another program has it open for writing.
  // Opening the reparse point itself is what lets the attribute check below see a link.
  HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Saved first, because the attribute lookup may replace it. CreateFileW refuses a folder
    // opened this way with a plain access error, so the attributes are asked for a clearer reason.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      result = FileResult::Failed(message, path, "it is a folder");
    } else {
      result = Failed(message, path, error);
    }
    // Failure is null here, not INVALID_HANDLE_VALUE; both callers test for null.
    return nullptr;
  }
  auto refuse = [&](std::string why) {
    ::CloseHandle(file);
    result = FileResult::Failed(message, path, std::move(why));
    return nullptr;
  };
  // A name such as CON or \\.\pipe\x opens something that is no file on a disk.
  if (const DWORD type = ::GetFileType(file); type != FILE_TYPE_DISK) return refuse(KindOfHandle(type));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return refuse(WindowsErrorText(::GetLastError()));
  // The attributes come from the open handle, so they describe the very file that will be read.
  if (std::string why = KindOf(info.dwFileAttributes); !why.empty()) return refuse(why);
  result = {};
  return file;
}

}  // namespace

FileResult WriteFileSafely(const std::string& path, std::string_view bytes, const SafeWrite& how) {
  try {
    return Publish(path, bytes, how, nullptr);
  } catch (const std::exception& error) {
    return FileResult::Failed(how.message, path, error.what());
  }
}

std::FILE* CreateFileSafely(const std::string& path, const SafeWrite& how, FileResult& result) {
  HANDLE handle = nullptr;
  try {
    result = Publish(path, {}, how, &handle);
  } catch (const std::exception& error) {
    result = FileResult::Failed(how.message, path, error.what());
  }
  if (!result) return nullptr;
  // From here the descriptor owns the handle. Before that a failure must close the handle;
  // afterwards _close on the descriptor closes both, and closing the handle as well would be a
  // second close.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    result = FileResult::Failed(how.message, path, "no free file handle");
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "wb");
  if (file == nullptr) {
    ::_close(fd);
    result = FileResult::Failed(how.message, path, errno);
  }
  return file;
}

FileResult ReadFileSafely(const std::string& path, std::size_t maxBytes, std::string& bytes, const char* message) {
  FileResult result;
  HANDLE file = OpenForReading(path, message, result);
  if (file == nullptr) return result;
  // Takes a failure that is already built, so GetLastError() has been read before CloseHandle
  // runs.
  auto fail = [&](FileResult failure) {
    ::CloseHandle(file);
    return failure;
  };
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) return fail(Failed(message, path, ::GetLastError()));
  const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
  // Refused by length first, so no memory is taken for a file that is too large.
  if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) return fail(FileResult::Failed(message, path, tooLarge));
  try {
    // The spare byte leaves room for the read that returns 0 at the end, so a file that has not
    // grown needs no resize.
    std::string read(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
    std::size_t done = 0;
    for (;;) {
      if (done == read.size()) {
        if (read.size() > maxBytes) break;
        // Reached only when the file grew after it was measured. An 11-byte buffer becomes 4118
        // bytes, or maxBytes + 1 if that is less; one byte past the limit is enough to refuse it.
        read.resize(std::min(maxBytes + 1, read.size() * 2 + 4096));
      }
      DWORD got = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(read.size() - done, 1u << 30));
      if (!::ReadFile(file, read.data() + done, chunk, &got, nullptr))
        return fail(Failed(message, path, ::GetLastError()));
      if (got == 0) break;
      done += got;
    }
    if (done > maxBytes) return fail(FileResult::Failed(message, path, tooLarge));
    read.resize(done);
    // The caller's string changes only on success.
    bytes = std::move(read);
  } catch (const std::exception& error) {
    return fail(FileResult::Failed(message, path, error.what()));
  }
  ::CloseHandle(file);
  return {};
}

std::FILE* OpenFileSafely(const std::string& path, const char* message, FileResult& result) {
  HANDLE handle = OpenForReading(path, message, result);
  if (handle == nullptr) return nullptr;
  // As in CreateFileSafely, the descriptor takes the handle over, so the clean-up differs before
  // and after this call.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    result = FileResult::Failed(message, path, "no free file handle");
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "rb");
  if (file == nullptr) {
    ::_close(fd);
    result = FileResult::Failed(message, path, errno);
  }
  return file;
}

bool IsMissing(const FileResult& result) {
  // The second code is the one for a missing folder on the way to the file.
  return !result && (result.error == static_cast<int>(ERROR_FILE_NOT_FOUND) ||
                     result.error == static_cast<int>(ERROR_PATH_NOT_FOUND));
}

std::string NotRegularFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  // A failed lookup of any kind counts as nothing there; opening the file later reports the actual
  // error.
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  return KindOf(attributes);
}

}  // namespace korvane::files
