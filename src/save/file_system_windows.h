// The file operations the saved game uses on Windows, behind a seam so a test can make any one
// of them fail. Each returns what the Windows call returns (a handle, or true on success) and
// leaves the thread's last error as it does; LastError reads it. Paths are UTF-16, handles are
// the system's HANDLE kept opaque, so no system header reaches the game through this one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::save {

using FileHandle = void*;                            // null when no file is open
inline constexpr std::uint32_t kNoAttributes = ~0u;  // INVALID_FILE_ATTRIBUTES

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // CreateFileW with the given access, sharing, disposition and flags; null on failure.
  virtual FileHandle Open(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                          std::uint32_t disposition, std::uint32_t flags);
  virtual bool Read(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t& done);
  virtual bool Write(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t& done);
  virtual bool Flush(FileHandle file);  // FlushFileBuffers
  virtual bool Close(FileHandle file);
  // LockFileEx: the whole file, exclusive, failing at once when another holds a lock.
  virtual bool LockWhole(FileHandle file);
  // GetFileAttributesW; kNoAttributes on failure.
  virtual std::uint32_t Attributes(const std::wstring& path);
  virtual bool MakeFolder(const std::wstring& path);
  // MoveFileExW with write-through, and with replacing when asked.
  virtual bool Move(const std::wstring& from, const std::wstring& to, bool replace);
  virtual bool Delete(const std::wstring& path);
  // The names in the folder matching the pattern (FindFirstFileW); false on failure.
  virtual bool List(const std::wstring& folder, const std::wstring& pattern, std::vector<std::wstring>& names);
  virtual std::uint32_t LastError();
  // The current directory, "" when unknown.
  virtual std::wstring CurrentDirectory();
};

// The real file system.
FileSystem& RealFileSystem();

}  // namespace korvane::save
