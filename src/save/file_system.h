// The file operations the saved game uses, behind a seam so a test can make any one of them
// fail, come up short or be interrupted. Each returns what the POSIX call returns and leaves
// errno as it does. Everything but the opening of the save directory works relative to a
// directory descriptor, so the folder cannot change under a save half-way.
#pragma once

#if defined(_WIN32)
#include "save/file_system_windows.h"  // the same seam in the Windows system's own terms
#else

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace korvane::save {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int OpenAt(int dir, const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, std::size_t size);
  virtual ssize_t Write(int fd, const void* buffer, std::size_t size);
  virtual ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset);
  virtual ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset);
  virtual int Ftruncate(int fd, off_t length);
  virtual int Fsync(int fd);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Close(int fd);
  virtual int Fstat(int fd, struct stat* info);
  virtual int FstatAt(int dir, const char* path, struct stat* info, int flags);
  virtual int AccessAt(int dir, const char* path, int how, int flags);
  virtual int MkdirAt(int dir, const char* path, mode_t mode);
  virtual int ChmodAt(int dir, const char* path, mode_t mode);
  // renameat2: flags 0 or RENAME_NOREPLACE.
  virtual int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
  virtual int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags);
  virtual int UnlinkAt(int dir, const char* path, int flags);
  // fcntl with F_OFD_SETLK, F_OFD_SETLKW or F_OFD_GETLK.
  virtual int Lock(int fd, int command, struct flock* lock);
  // The names in the directory (without "." and ".."); -1 and errno on failure. The
  // descriptor stays open and keeps its position.
  virtual int ListDirectory(int dir, std::vector<std::string>& names);
};

// The real file system.
FileSystem& RealFileSystem();

}  // namespace korvane::save

#endif  // !_WIN32
