// The steps of replacing a file safely on a POSIX system, shared by the saved game's writer and
// the writer of every other file the player owns (safe_file.h): a temporary nobody can guess or
// plant, locked while it is written, named only just before it is renamed over the file, and
// the temporaries of writers that died removed later. Each step takes the calls it makes as a
// `Calls` object with the methods of save::FileSystem, so the save's seam can fail any of them.
#pragma once

#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::files::steps {

// A descriptor closed when it goes out of scope (errors ignored: only read-only ones and ones
// already given up are left to it).
template <class Calls>
class Descriptor {
 public:
  Descriptor(Calls& files, int fd) : files_(files), fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) files_.Close(fd_);
    fd_ = fd;
  }
  // Closes now and returns what the close said.
  int Close() {
    int rc = fd_ >= 0 ? files_.Close(fd_) : 0;
    fd_ = -1;
    return rc;
  }
  // Hands the descriptor over; it is no longer closed here.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  Calls& files_;
  int fd_;
};

inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

inline mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The permission bits of a new file: 0666 less the umask, but always readable and writable by
// its owner (a file the player cannot read back is no file).
inline mode_t NewFileMode() { return (0666 & ~CurrentUmask()) | S_IRUSR | S_IWUSR; }

template <class Call>
int Retrying(Call call) {
  int rc;
  while ((rc = call()) != 0 && errno == EINTR) {}
  return rc;
}

// Takes a lock of the given type on the whole file without waiting: 0 when held (or when the
// file system has no such locks: then nobody else can take one either), else -1 and errno.
template <class Calls>
int LockWhole(Calls& files, int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  int rc = Retrying([&] { return files.Lock(fd, F_OFD_SETLK, &lock); });
  if (rc != 0 && (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP)) return 0;
  return rc;
}

// A fresh name for each attempt: the prefix and 64 random bits as 16 hexadecimal digits, so
// nobody can plant the names a writer will try. Should the system give no randomness, a counter
// mixed with the process and the clock still differs on every try.
inline std::string TempName(std::string_view prefix) {
  static std::uint64_t counter = 0;
  std::uint64_t bits = 0;
  if (::getentropy(&bits, sizeof bits) != 0) {
    // The monotonic clock in nanoseconds, read directly: the C++ clocks bring their error
    // reporting (and with it formatted printing) into the page.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto clock = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
    bits = (clock * 0x9E3779B97F4A7C15u) ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter;
  }
  char hex[17];
  for (int i = 0; i < 16; ++i) hex[i] = "0123456789abcdef"[(bits >> (4 * (15 - i))) & 0xF];
  hex[16] = '\0';
  return std::string(prefix) + hex;
}

// A name TempName gives with this prefix.
inline bool IsTempName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  const std::string_view rest = name.substr(prefix.size());
  return rest.size() == 16 && rest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

template <class Calls>
int WriteAll(Calls& files, int fd, const std::uint8_t* data, std::size_t size, bool positioned) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = positioned ? files.PWrite(fd, data + done, size - done, static_cast<off_t>(done))
                           : files.Write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Makes the folder and any missing parent, each with mode 0700 whatever the umask.
template <class Calls>
int MakeFolders(Calls& files, const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string prefix = path.substr(0, end);
    if (!prefix.empty() && prefix != "." && prefix != "..") {
      if (files.MkdirAt(AT_FDCWD, prefix.c_str(), 0700) == 0) {
        // mkdir applied the umask (0777 would leave it unusable): set 0700 on the new folder,
        // never on what a symbolic link put in its place points to.
        files.ChmodAt(AT_FDCWD, prefix.c_str(), 0700);
      } else if (errno != EEXIST) {
        return -1;
      }
    }
    if (end == std::string::npos) return 0;
  }
}

// Stale temporaries: named like ours (`ours`), the player's own regular files, and with nobody
// holding their lock. The read lock taken to test that is held until the name is gone, so a
// writer that has just made the file cannot take its own lock in between (it would see the name
// taken and pick another). Files of other users are never touched, and a folder full of names
// planted by others costs a writer at most kMaxForeignNames looks past reading the folder (a
// few milliseconds): each run starts at a random place, so over a few runs every name is
// looked at. The player's own stale temporaries are always removed.
inline constexpr std::size_t kMaxForeignNames = 4096;

template <class Calls, class Ours>
void RemoveStaleTemporaries(Calls& files, int dir, Ours ours) {
  std::vector<std::string> names;
  if (files.ListDirectory(dir, names) != 0 || names.empty()) return;
  std::uint64_t start = 0;
  if (::getentropy(&start, sizeof start) != 0) start = static_cast<std::uint64_t>(::getpid());
  std::rotate(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(start % names.size()), names.end());
  std::size_t foreign = 0;
  for (const std::string& name : names) {
    if (!ours(name)) continue;
    struct stat named {};
    if (files.FstatAt(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid()) {
      if (++foreign >= kMaxForeignNames) return;
      continue;
    }
    Descriptor fd(files, files.OpenAt(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (fd.get() < 0) continue;
    struct stat opened {};
    if (files.Fstat(fd.get(), &opened) != 0 || !SameFile(opened, named)) continue;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (Retrying([&] { return files.Lock(fd.get(), F_OFD_SETLK, &lock); }) != 0) continue;  // in use, or unknowable
    struct stat again {};
    if (files.FstatAt(dir, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(again, opened)) {
      files.UnlinkAt(dir, name.c_str(), 0);
    }
  }
}

// The temporary being written: unnamed (O_TMPFILE) or already under its temporary name.
struct Temporary {
  int fd = -1;
  std::string name;  // empty while unnamed
};

// Creates and locks a temporary in the folder, unnamed where the file system allows it, else
// named with the prefix and made with O_CREAT|O_EXCL|O_NOFOLLOW (so nothing planted under the
// name is ever opened); -1 and errno when the folder refuses it.
template <class Calls>
int CreateTemporary(Calls& files, int dir, bool unnamed, std::string_view prefix, Temporary& temp) {
  if (unnamed) {
    int fd = files.OpenAt(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (LockWhole(files, fd, F_WRLCK) != 0) {
        int error = errno;
        files.Close(fd);
        errno = error;
        return -1;
      }
      temp = Temporary{fd, {}};
      return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    // This file system (or kernel) has no unnamed temporaries: fall back to a named one.
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(prefix);
    int fd = files.OpenAt(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    // Locked, and still ours under that name: else a cleaner had it, and we take another name.
    struct stat opened {};
    struct stat named {};
    if (LockWhole(files, fd, F_WRLCK) == 0 && files.Fstat(fd, &opened) == 0 &&
        files.FstatAt(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named)) {
      temp = Temporary{fd, name};
      return 0;
    }
    // Not usable: remove the name if it is still this file (else a cleaner has it in hand).
    if (files.Fstat(fd, &opened) == 0 && files.FstatAt(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, named)) {
      files.UnlinkAt(dir, name.c_str(), 0);
    }
    files.Close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Gives the unnamed temporary the name: through /proc (any user), else AT_EMPTY_PATH (needs a
// capability on older kernels).
template <class Calls>
int LinkUnnamed(Calls& files, int fd, int dir, const char* name) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (files.LinkAt(AT_FDCWD, proc.c_str(), dir, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == EEXIST || errno == ENOSPC || errno == EDQUOT || errno == EMLINK) return -1;
  int procError = errno;
  if (files.LinkAt(fd, "", dir, name, AT_EMPTY_PATH) == 0) return 0;
  if (errno == EPERM || errno == EINVAL || errno == ENOENT) errno = procError;
  return -1;
}

// Names an unnamed temporary with a fresh temporary name (retrying names that turn out to be
// taken): 0 and the name in `temp`, else -1 and errno.
template <class Calls>
int NameTemporary(Calls& files, int dir, std::string_view prefix, Temporary& temp) {
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = TempName(prefix);
    if (LinkUnnamed(files, temp.fd, dir, name.c_str()) == 0) {
      temp.name = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;  // errno is EEXIST
}

}  // namespace korvane::files::steps

#endif  // !_WIN32
