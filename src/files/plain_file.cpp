// Opening files the player names, without blocking on what is not a regular file.
#include "files/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvane::platform {

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  return "it is not a regular file";
}

}  // namespace

std::string NotPlainFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  return KindOf(info.st_mode);
}

std::FILE* OpenPlainFile(const std::string& path, PlainFileUse use, const char* message, FileResult& failure) {
  if (std::string why = NotPlainFile(path); !why.empty()) {
    failure = FileResult::Failed(message, path, why);
    return nullptr;
  }
  // O_NONBLOCK: a FIFO put there after the look above still cannot hold the open; a writer's
  // open of a FIFO without a reader fails at once with ENXIO.
  const int flags = (use == PlainFileUse::Read ? O_RDONLY : O_WRONLY | O_CREAT) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == ENXIO) {
      failure = FileResult::Failed(message, path, KindOf(S_IFIFO));
    } else {
      failure = FileResult::Failed(message, path, errno);
    }
    return nullptr;
  }
  auto giveUp = [&](FileResult result) {
    ::close(fd);
    failure = std::move(result);
    return nullptr;
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return giveUp(FileResult::Failed(message, path, errno));
  if (!S_ISREG(info.st_mode)) return giveUp(FileResult::Failed(message, path, KindOf(info.st_mode)));
  const int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    return giveUp(FileResult::Failed(message, path, errno));
  }
  // Emptied only now that it is known to be a regular file.
  if (use == PlainFileUse::Write && info.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    return giveUp(FileResult::Failed(message, path, errno));
  }
  std::FILE* file = ::fdopen(fd, use == PlainFileUse::Read ? "rb" : "wb");
  if (file == nullptr) return giveUp(FileResult::Failed(message, path, errno));
  failure = {};
  return file;
}

}  // namespace korvane::platform
