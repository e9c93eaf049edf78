// Replays' scratch folders.
#include "app/native/scratch_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvane::app {

namespace {

constexpr std::string_view kPrefix = "korvane-replay-";
constexpr const char* kLockName = ".running";

std::string TemporaryFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : folder.string();
}

// A write lock on the whole file, without waiting; true when it is held.
bool LockWhole(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  const std::string parent = TemporaryFolder();
  RemoveAbandonedScratchFolders(parent);
  std::string pattern = parent + "/" + std::string(kPrefix) + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return;
  path_ = pattern;
  // Locked before it takes its name, so no other replay ever finds the name with a free lock.
  const std::string starting = path_ + "/.starting";
  lock_ = ::open(starting.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_ >= 0 && LockWhole(lock_)) ::rename(starting.c_str(), (path_ + "/" + kLockName).c_str());
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
  if (lock_ >= 0) ::close(lock_);
}

int RemoveAbandonedScratchFolders(const std::string& parent) {
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  std::vector<std::string> names;
  if (DIR* stream = ::fdopendir(::dup(dir))) {
    while (const dirent* entry = ::readdir(stream)) {
      const std::string_view name = entry->d_name;
      if (name.starts_with(kPrefix) && name.size() == kPrefix.size() + 6) names.emplace_back(name);
    }
    ::closedir(stream);
  }
  int removed = 0;
  for (const std::string& name : names) {
    struct stat info {};
    // Only the player's own folders, never through a link.
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    const std::string lockPath = name + "/" + kLockName;
    const int lock = ::openat(dir, lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) continue;  // no lock file: a folder of an older korvane, or one just being made
    const bool free = LockWhole(lock);
    if (free) {
      std::error_code error;
      std::filesystem::remove_all(std::filesystem::path(parent) / name, error);
      if (!error) ++removed;
    }
    ::close(lock);
  }
  ::close(dir);
  return removed;
}

}  // namespace korvane::app
