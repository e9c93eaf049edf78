// The few file operations the saved game uses, behind a seam so a test can make any one of
// them fail. Each returns what the POSIX call returns and leaves errno as it does.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace korvane::save {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, std::size_t size);
  virtual ssize_t Write(int fd, const void* buffer, std::size_t size);
  virtual int Fsync(int fd);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Fstat(int fd, struct stat* info);
  virtual int Lstat(const char* path, struct stat* info);
  virtual int Access(const char* path, int how);
};

// The real file system.
FileSystem& RealFileSystem();

}  // namespace korvane::save
