// The real file system behind the seam.
#include "save/file_system.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

namespace korvane::save {

// Forwards the save code's file operations to the matching POSIX calls, one for one, with results
// and errno untouched. Interrupted calls and short counts are not retried here; the loops in
// save_file.cpp do that. RenameAt chooses its call by the flags, and ListDirectory does real work
// of its own. The class holds no data, so one shared instance serves every caller.
int FileSystem::OpenAt(int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); }
ssize_t FileSystem::Read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
ssize_t FileSystem::Write(int fd, const void* buffer, std::size_t size) { return ::write(fd, buffer, size); }
// Leaves the descriptor's position alone, so WriteInPlace can back up the old bytes and then write
// from offset 0 without seeking.
ssize_t FileSystem::PRead(int fd, void* buffer, std::size_t size, off_t offset) {
  return ::pread(fd, buffer, size, offset);
}
ssize_t FileSystem::PWrite(int fd, const void* buffer, std::size_t size, off_t offset) {
  return ::pwrite(fd, buffer, size, offset);
}
int FileSystem::Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int FileSystem::Fsync(int fd) { return ::fsync(fd); }
int FileSystem::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileSystem::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileSystem::Close(int fd) { return ::close(fd); }
int FileSystem::Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int FileSystem::FstatAt(int dir, const char* path, struct stat* info, int flags) {
  return ::fstatat(dir, path, info, flags);
}
int FileSystem::AccessAt(int dir, const char* path, int how, int flags) { return ::faccessat(dir, path, how, flags); }
int FileSystem::MkdirAt(int dir, const char* path, mode_t mode) { return ::mkdirat(dir, path, mode); }
// Never follows a symbolic link: one put where a folder was just made is not chmodded through.
int FileSystem::ChmodAt(int dir, const char* path, mode_t mode) {
  return ::fchmodat(dir, path, mode, AT_SYMLINK_NOFOLLOW);
}
int FileSystem::RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  // Only a non-zero flag needs renameat2. WriteSaveFile answers EINVAL by trying again with flags
  // 0.
  if (flags == 0) return ::renameat(fromDir, from, toDir, to);
#if defined(__linux__)
  return ::renameat2(fromDir, from, toDir, to, flags);
#else
  errno = EINVAL;  // no flags here (the browser's file system): the caller does without them
  return -1;
#endif
}
int FileSystem::LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return ::linkat(fromDir, from, toDir, to, flags);
}
int FileSystem::UnlinkAt(int dir, const char* path, int flags) { return ::unlinkat(dir, path, flags); }
// Open file description locks require l_pid to be 0, which the callers get by zero-initialising
// the struct.
int FileSystem::Lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

int FileSystem::ListDirectory(int dir, std::vector<std::string>& names) {
  // A fresh open file description of the same directory, so the caller's position stays.
  int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return -1;
  // On success the stream owns the descriptor and closedir closes it; on failure it must be closed
  // by hand.
  DIR* stream = ::fdopendir(own);
  if (stream == nullptr) {
    int error = errno;
    ::close(own);
    errno = error;
    return -1;
  }
  names.clear();
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // Saved before closedir can change it. On failure, names may hold part of the listing.
  int error = errno;
  ::closedir(stream);
  errno = error;
  return error == 0 ? 0 : -1;
}

FileSystem& RealFileSystem() {
  static FileSystem real;
  return real;
}

}  // namespace korvane::save
