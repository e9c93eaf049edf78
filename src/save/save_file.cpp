// Saving and loading "korvane.sav".
#include "save/save_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane::save {

const char* FileErrorMessage(FileOp op, int error) {
  constexpr const char* kPathNotFound = "Path not found";
  constexpr const char* kPermissionDenied = "Permission denied";
  constexpr const char* kAccessError = "Path/File access error";
  constexpr const char* kTooManyFiles = "Too many files";
  constexpr const char* kDiskFull = "Disk full";
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kPathNotFound;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
    case ENOLCK:
    case EDEADLK:
      return kPermissionDenied;  // another program holds the file or a lock on it
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
      return kAccessError;
    case ENOSPC:
    case EDQUOT:
      return op == FileOp::SaveOpen ? kTooManyFiles : kDiskFull;  // no room for a new entry
    case EFBIG:
      return kDiskFull;
    default:
      return op == FileOp::SaveOpen ? kTooManyFiles : kAccessError;  // EMFILE, ENFILE and the rest
  }
}

namespace {

FileResult Fail(FileOp op, int error) { return FileResult{FileErrorMessage(op, error), error, {}}; }

// A fresh name for each attempt: the prefix, the process and a counter.
std::string TempName() {
  static unsigned counter = 0;
  return std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

FileResult WriteSaveFile(FileSystem& files, const SaveBytes& bytes) {
  mode_t mode = 0;
  struct stat old {};
  const bool replacing = files.Lstat(kSaveFileName, &old) == 0;
  if (replacing) {
    if (S_ISLNK(old.st_mode)) return Fail(FileOp::SaveOpen, ELOOP);
    if (S_ISDIR(old.st_mode)) return Fail(FileOp::SaveOpen, EISDIR);
    if (!S_ISREG(old.st_mode)) return Fail(FileOp::SaveOpen, EACCES);
    // Read-only as the original knew it: no write bit at all refuses even root.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Fail(FileOp::SaveOpen, EACCES);
    if (files.Access(kSaveFileName, W_OK) != 0) return Fail(FileOp::SaveOpen, errno);
    mode = old.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode = 0666 & ~CurrentUmask();
  } else {
    return Fail(FileOp::SaveOpen, errno);
  }

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempName();
    fd = files.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return Fail(FileOp::SaveOpen, errno);
  }
  if (fd < 0) return Fail(FileOp::SaveOpen, EEXIST);

  auto abandon = [&](int error) {
    if (fd >= 0) files.Close(fd);
    files.Unlink(temp.c_str());
    return Fail(FileOp::SaveWrite, error);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = files.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon(errno);
    if (n == 0) return abandon(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  // The new file takes the old one's owner where the system allows it (so a save made with
  // sudo does not lock its owner out), and always its permission bits.
  if (replacing && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) files.Fchown(fd, old.st_uid, old.st_gid);
  if (files.Fchmod(fd, mode) != 0) return abandon(errno);
  int synced;
  while ((synced = files.Fsync(fd)) != 0 && errno == EINTR) {
  }
  if (synced != 0) return abandon(errno);
  int closed = files.Close(fd);
  int closeError = errno;
  fd = -1;
  // On Linux a close interrupted by a signal has still released the descriptor, and the data
  // is already on disk.
  if (closed != 0 && closeError != EINTR) return abandon(closeError);
  if (files.Rename(temp.c_str(), kSaveFileName) != 0) return abandon(errno);

  FileResult result;
  int dir = files.Open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0 || (files.Fsync(dir) != 0 && errno != EINVAL)) {
    // The new save is in place; only its survival of a power cut is in doubt.
    result.warning = std::string("the save is written but the directory could not be synced: ") + std::strerror(errno);
  }
  if (dir >= 0) files.Close(dir);
  return result;
}

FileResult ReadSaveFile(FileSystem& files, std::vector<std::uint8_t>& bytes) {
  constexpr int kCommon = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = files.Open(kSaveFileName, O_RDWR | O_CREAT | kCommon, 0666);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
    int refused = errno;
    fd = files.Open(kSaveFileName, O_RDONLY | kCommon, 0);
    if (fd < 0) return Fail(FileOp::LoadOpen, errno == ENOENT ? refused : errno);
  }
  if (fd < 0) return Fail(FileOp::LoadOpen, errno);

  struct stat info {};
  if (files.Fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int error = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
    files.Close(fd);
    return Fail(FileOp::LoadOpen, error);
  }
  bytes.assign(kSaveFileSize, 0);
  std::size_t done = 0;
  while (done < kSaveFileSize) {
    ssize_t n = files.Read(fd, bytes.data() + done, kSaveFileSize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      files.Close(fd);
      return Fail(FileOp::LoadRead, error);
    }
    if (n == 0) break;  // a short file: the rest reads as 0
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  if (files.Close(fd) != 0 && errno != EINTR) return Fail(FileOp::LoadRead, errno);
  return FileResult{};
}

}  // namespace korvane::save
