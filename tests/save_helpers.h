// Fixtures for the saved-game tests: a scratch directory to work in, file bytes, a file
// system that fails on demand.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "save/file_system.h"

namespace korvane::testing {

// Makes a fresh directory the current one for the life of the object, then goes back.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-save-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink())
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Names in the directory other than "korvane.sav": leftover temporaries show up here.
inline std::vector<std::string> StrayFiles(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename() != "korvane.sav") names.push_back(entry.path().filename().string());
  }
  return names;
}

inline bool IsTempOpen(const char* path, int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE || std::string(path).starts_with("korvane.sav.tmp-");
}

// The real file system with no unnamed temporaries, as on a file system without O_TMPFILE:
// every save goes through a named temporary.
class NamedTemporariesOnly : public save::FileSystem {
 public:
  int OpenAt(int dir, const char* path, int flags, mode_t mode) override {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return save::FileSystem::OpenAt(dir, path, flags, mode);
  }
};

// The step of a save or a load a FaultyFileSystem fails.
enum class Step { None, OpenFolder, OpenTemp, Write, Fsync, Fchmod, Link, Rename, Close, OpenLoad, Read, Mkdir };

class FaultyFileSystem final : public NamedTemporariesOnly {
 public:
  // unnamed: whether O_TMPFILE works (the real one's answer) or is refused.
  FaultyFileSystem(Step step, int error, bool unnamed = true) : step_(step), error_(error), unnamed_(unnamed) {}
  int OpenAt(int dir, const char* path, int flags, mode_t mode) override {
    const bool temp = IsTempOpen(path, flags);
    const bool folder = (flags & O_DIRECTORY) != 0 && (flags & O_TMPFILE) != O_TMPFILE;
    if ((temp && step_ == Step::OpenTemp) || (folder && step_ == Step::OpenFolder) ||
        (!temp && !folder && step_ == Step::OpenLoad)) {
      return Fail();
    }
    // The real file system's own open when unnamed temporaries are to work, past the base's refusal.
    return unnamed_ ? save::FileSystem::OpenAt(dir, path, flags, mode)  // NOLINT(bugprone-parent-virtual-call)
                    : NamedTemporariesOnly::OpenAt(dir, path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    return step_ == Step::Read ? Fail() : save::FileSystem::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    if (step_ == Step::Write && ++writes_ > 1) return Fail();  // the first write goes through
    return save::FileSystem::Write(fd, buffer, std::min<std::size_t>(size, 100));
  }
  ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
    if (step_ == Step::Write && ++writes_ > 1) return Fail();
    return save::FileSystem::PWrite(fd, buffer, std::min<std::size_t>(size, 100), offset);
  }
  int Fsync(int fd) override { return step_ == Step::Fsync ? Fail() : save::FileSystem::Fsync(fd); }
  int Fchmod(int fd, mode_t mode) override {
    return step_ == Step::Fchmod ? Fail() : save::FileSystem::Fchmod(fd, mode);
  }
  int Close(int fd) override {
    // A failing close has still released the descriptor, as on Linux.
    int rc = save::FileSystem::Close(fd);
    return step_ == Step::Close && !closedOnce_++ ? Fail() : rc;
  }
  int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) override {
    return step_ == Step::Link ? Fail() : save::FileSystem::LinkAt(fromDir, from, toDir, to, flags);
  }
  int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
    return step_ == Step::Rename ? Fail() : save::FileSystem::RenameAt(fromDir, from, toDir, to, flags);
  }
  int MkdirAt(int dir, const char* path, mode_t mode) override {
    return step_ == Step::Mkdir ? Fail() : save::FileSystem::MkdirAt(dir, path, mode);
  }

 private:
  int Fail() {
    errno = error_;
    return -1;
  }
  Step step_;
  int error_;
  bool unnamed_;
  int writes_ = 0;
  int closedOnce_ = 0;
};

}  // namespace korvane::testing
