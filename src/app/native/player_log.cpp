// The player's log file: where it lives, and a short tail kept.
#include "app/native/player_log.h"

#if defined(_WIN32)
#include <windows.h>

#include "files/windows_files.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "files/safe_file.h"

namespace korvane::app {

namespace {

// The most of an old log read back: a log kept short is far smaller, and a file grown by
// something else is only cut, never read whole.
constexpr std::size_t kMaxRead = 1u << 20;

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string Entry(std::string_view message, std::time_t now) {
  std::tm utc{};
  char stamp[32] = "";
#if defined(_WIN32)
  const bool split = ::gmtime_s(&utc, &now) == 0;
#else
  const bool split = ::gmtime_r(&now, &utc) != nullptr;
#endif
  if (split) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &utc);
  std::string entry = std::string(stamp) + "  ";
  for (char ch : message) entry += (ch == '\n' || ch == '\r') ? ' ' : ch;  // one line per message
  return entry + '\n';
}

// The last kPlayerLogLines - 1 whole lines of the old log and the new entry, as the new log.
std::string Kept(std::string_view old, const std::string& entry) {
  std::deque<std::string_view> lines;
  std::size_t at = 0;
  while (at < old.size()) {
    std::size_t end = old.find('\n', at);
    if (end == std::string_view::npos) end = old.size();
    lines.push_back(old.substr(at, end - at));
    if (lines.size() > kPlayerLogLines - 1) lines.pop_front();
    at = end + 1;
  }
  std::string text;
  for (std::string_view line : lines) text.append(line).append("\n");
  return text + entry;
}

}  // namespace

std::string PlayerLogPath(const char* xdgStateHome, const char* home) {
  if (Absolute(xdgStateHome)) return std::string(xdgStateHome) + "/korvane/korvane.log";
  if (Absolute(home)) return std::string(home) + "/.local/state/korvane/korvane.log";
  return {};
}

#if !defined(_WIN32)

// Every writer takes an exclusive lock on the log itself before it reads or writes, so the
// lines of games running at once are never lost: each appends in turn. Most appends add one
// line at the end. Once the log would pass kPlayerLogLines, the writer that holds the lock writes the
// kept tail to a new file and renames it over the log while it still holds the lock; a writer
// that was waiting then finds its locked file no longer the log and opens the new one.
bool AppendToPlayerLog(const std::string& path, std::string_view message, std::time_t now) {
  if (path.empty()) return false;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const std::string entry = Entry(message, now);
  files::SafeWrite rewrite;
  rewrite.durability = files::Durability::Unsynced;
  rewrite.folders = files::Folders::MakeMissing;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Never through a link, never a FIFO or a device; the player's own file only.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT) {
      // No folder yet: the safe writer makes it (0700) along with the log's first line.
      files::SafeWrite first = rewrite;
      first.existing = files::Existing::Refuse;
      if (files::WriteFileSafely(path, entry, first)) return true;
      continue;  // another game made it meanwhile
    }
    if (fd < 0) return false;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
      ::close(fd);
      return false;
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
    struct stat named {};
    if (locked != 0 || ::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
      ::close(fd);  // replaced while we waited: the log is the new file
      if (locked != 0) return false;
      continue;
    }
    ::fstat(fd, &opened);
    // Readable and writable by its owner whatever the umask: a log nobody can read is no log.
    if ((opened.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) ::fchmod(fd, (opened.st_mode & 07777) | 0600);
    // The old log's tail, at most kMaxRead of it.
    const off_t size = opened.st_size;
    const off_t from = size > static_cast<off_t>(kMaxRead) ? size - static_cast<off_t>(kMaxRead) : 0;
    std::string old(static_cast<std::size_t>(size - from), '\0');
    std::size_t got = 0;
    while (got < old.size()) {
      const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, from + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    old.resize(got);
    bool written;
    if (from == 0 && (old.empty() || old.back() == '\n') &&
        static_cast<std::size_t>(std::count(old.begin(), old.end(), '\n')) + 1 <= kPlayerLogLines) {
      // The usual case: one line added at the end.
      std::size_t done = 0;
      written = true;
      while (done < entry.size()) {
        const ssize_t n = ::pwrite(fd, entry.data() + done, entry.size() - done, size + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          written = false;
          if (::ftruncate(fd, size) != 0) {}  // never half a line
          break;
        }
        done += static_cast<std::size_t>(n);
      }
    } else {
      // A cut that starts mid-line drops that partial line.
      if (from != 0) {
        const std::size_t first = old.find('\n');
        old.erase(0, first == std::string::npos ? old.size() : first + 1);
      }
      written = static_cast<bool>(files::WriteFileSafely(path, Kept(old, entry), rewrite));
    }
    ::close(fd);  // and with it the lock
    return written;
  }
  return false;
}

#else

// On Windows the log is read and rewritten whole through the safe writer, under a lock on a
// file of its own beside the log, so games running at once take turns.
bool AppendToPlayerLog(const std::string& path, std::string_view message, std::time_t now) {
  if (path.empty()) return false;
  const std::filesystem::path file = files::Widen(path);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  HANDLE lock = ::CreateFileW(files::Widen(path + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED whole{};
  if (!::LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    ::CloseHandle(lock);
    return false;
  }
  std::string old;
  const platform::FileResult read = files::ReadFileSafely(path, kMaxRead, old);
  if (!read && !files::IsMissing(read)) old.clear();
  files::SafeWrite how;
  how.durability = files::Durability::Unsynced;
  const bool written = static_cast<bool>(files::WriteFileSafely(path, Kept(old, Entry(message, now)), how));
  ::UnlockFileEx(lock, 0, MAXDWORD, MAXDWORD, &whole);
  ::CloseHandle(lock);
  return written;
}

#endif

}  // namespace korvane::app
