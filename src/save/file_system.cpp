// The real file system behind the seam.
#include "save/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace korvane::save {

int FileSystem::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileSystem::Read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
ssize_t FileSystem::Write(int fd, const void* buffer, std::size_t size) { return ::write(fd, buffer, size); }
int FileSystem::Fsync(int fd) { return ::fsync(fd); }
int FileSystem::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileSystem::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileSystem::Close(int fd) { return ::close(fd); }
int FileSystem::Rename(const char* from, const char* to) { return std::rename(from, to); }
int FileSystem::Unlink(const char* path) { return ::unlink(path); }
int FileSystem::Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int FileSystem::Lstat(const char* path, struct stat* info) { return ::lstat(path, info); }
int FileSystem::Access(const char* path, int how) { return ::access(path, how); }

FileSystem& RealFileSystem() {
  static FileSystem real;
  return real;
}

}  // namespace korvane::save
