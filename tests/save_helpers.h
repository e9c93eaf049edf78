// Fixtures for the saved-game tests: a scratch directory to work in, file bytes, a file
// system that fails on demand.
#pragma once

#include <fcntl.h>
#include <unistd.h>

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

// The step of a save a FaultyFileSystem fails.
enum class Step { None, OpenTemp, Write, Fsync, Fchmod, Close, Rename, OpenLoad, Read };

class FaultyFileSystem final : public save::FileSystem {
 public:
  FaultyFileSystem(Step step, int error) : step_(step), error_(error) {}
  int Open(const char* path, int flags, mode_t mode) override {
    bool temp = std::string(path).starts_with("korvane.sav.tmp-");
    if ((temp && step_ == Step::OpenTemp) || (!temp && step_ == Step::OpenLoad && (flags & O_DIRECTORY) == 0)) {
      return Fail();
    }
    return save::FileSystem::Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    return step_ == Step::Read ? Fail() : save::FileSystem::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    if (step_ == Step::Write && ++writes_ > 1) return Fail();  // the first write goes through
    return save::FileSystem::Write(fd, buffer, std::min<std::size_t>(size, 100));
  }
  int Fsync(int fd) override { return step_ == Step::Fsync ? Fail() : save::FileSystem::Fsync(fd); }
  int Fchmod(int fd, mode_t mode) override { return step_ == Step::Fchmod ? Fail() : save::FileSystem::Fchmod(fd, mode); }
  int Close(int fd) override {
    // A failing close has still released the descriptor, as on Linux.
    int rc = save::FileSystem::Close(fd);
    return step_ == Step::Close && !closedOnce_++ ? Fail() : rc;
  }
  int Rename(const char* from, const char* to) override {
    return step_ == Step::Rename ? Fail() : save::FileSystem::Rename(from, to);
  }

 private:
  int Fail() {
    errno = error_;
    return -1;
  }
  Step step_;
  int error_;
  int writes_ = 0;
  int closedOnce_ = 0;
};

}  // namespace korvane::testing
