// The player's log file: where it lives, and a short tail kept.
#include "app/native/player_log.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

namespace korvane::playerlog {

namespace {

// The most of an old log read back: a log kept short is far smaller, and a file grown by
// something else is only cut, never read whole.
constexpr std::size_t kMaxRead = 1u << 20;

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

int ProcessId() {
#if defined(_WIN32)
  return ::_getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

}  // namespace

std::string LogPath(const char* xdgStateHome, const char* home) {
  if (Absolute(xdgStateHome)) return std::string(xdgStateHome) + "/korvane/korvane.log";
  if (Absolute(home)) return std::string(home) + "/.local/state/korvane/korvane.log";
  return {};
}

bool Append(const std::string& path, std::string_view message, std::time_t now) {
  namespace fs = std::filesystem;
  if (path.empty()) return false;
  const fs::path file(path);
  std::error_code error;
  if (!fs::is_directory(file.parent_path(), error)) {
    fs::create_directories(file.parent_path(), error);
    if (error) return false;
#if !defined(_WIN32)  // a folder in %LOCALAPPDATA% is the user's own already
    ::chmod(file.parent_path().c_str(), 0700);
#endif
  }

  std::deque<std::string> lines;
  if (std::ifstream in(file, std::ios::binary); in) {
    std::string line;
    std::size_t read = 0;
    while (read < kMaxRead && std::getline(in, line)) {
      read += line.size() + 1;
      lines.push_back(std::move(line));
      if (lines.size() > kKeptLines) lines.pop_front();
    }
  }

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
  lines.push_back(std::move(entry));
  while (lines.size() > kKeptLines) lines.pop_front();

  const std::string temporary = path + ".tmp-" + std::to_string(ProcessId());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return false;
    }
  }
  fs::rename(temporary, file, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace korvane::playerlog
