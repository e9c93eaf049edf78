// The real Windows file system behind the seam.
#include <windows.h>

#include "save/file_system.h"

namespace korvane::save {

// Carries out the save code's file operations through Win32 calls, turning BOOL into bool and an
// invalid handle into null. The reason for a failure stays in the thread's last error, so a caller
// must read LastError before another system call replaces it. List saves and restores that value
// around its own cleanup.
FileHandle FileSystem::Open(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                            std::uint32_t disposition, std::uint32_t flags) {
  HANDLE file = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool FileSystem::Read(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t& done) {
  DWORD got = 0;
  const bool ok = ::ReadFile(file, buffer, size, &got, nullptr) != FALSE;
  // Set on failure too. A successful read that reports 0 bytes for a non-zero size means the end
  // of the file.
  done = got;
  return ok;
}

bool FileSystem::Write(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t& done) {
  DWORD put = 0;
  const bool ok = ::WriteFile(file, buffer, size, &put, nullptr) != FALSE;
  done = put;
  return ok;
}

bool FileSystem::Flush(FileHandle file) { return ::FlushFileBuffers(file) != FALSE; }

bool FileSystem::Close(FileHandle file) { return ::CloseHandle(file) != FALSE; }

bool FileSystem::LockWhole(FileHandle file) {
  // The zeroed offset starts the range at byte 0, and the two MAXDWORD halves stretch it past any
  // real end, so later growth is covered.
  OVERLAPPED at{};
  return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at) != FALSE;
}

std::uint32_t FileSystem::Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

bool FileSystem::MakeFolder(const std::wstring& path) { return ::CreateDirectoryW(path.c_str(), nullptr) != FALSE; }

bool FileSystem::Move(const std::wstring& from, const std::wstring& to, bool replace) {
  // Without the replace flag an existing target makes the move fail.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  return ::MoveFileExW(from.c_str(), to.c_str(), flags) != FALSE;
}

bool FileSystem::Delete(const std::wstring& path) { return ::DeleteFileW(path.c_str()) != FALSE; }

bool FileSystem::List(const std::wstring& folder, const std::wstring& pattern, std::vector<std::wstring>& names) {
  names.clear();
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
  // A missing folder gives a different error, ERROR_PATH_NOT_FOUND, and so counts as a failure.
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // none: an empty list
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(std::move(name));
  } while (::FindNextFileW(search, &found));
  // FindNextFileW returns false at the end and on errors alike, so the code is read before
  // FindClose can change it.
  const DWORD error = ::GetLastError();
  ::FindClose(search);
  ::SetLastError(error);
  return error == ERROR_NO_MORE_FILES;
}

std::uint32_t FileSystem::LastError() { return ::GetLastError(); }

std::wstring FileSystem::CurrentDirectory() {
  const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring path(length, L'\0');
  const DWORD written = ::GetCurrentDirectoryW(length, path.data());
  // The first call counts the terminator, the second does not: "C:\Games" gives 9, then 8. A
  // result of 9 or more means the directory changed to a longer one in between.
  if (written == 0 || written >= length) return {};
  path.resize(written);
  return path;
}

FileSystem& RealFileSystem() {
  static FileSystem real;
  return real;
}

}  // namespace korvane::save
