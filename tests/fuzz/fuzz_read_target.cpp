// The reader fuzz target's body, shared by the libFuzzer binary and the corpus replay. The
// file system is a fake in memory, so every run is fast and nothing touches the disk.
#include "fuzz/fuzz_read_target.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "save/file_system.h"
#include "save/save_file.h"
#include "save/save_format.h"

namespace korvane::fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Byte 0 of the input.
enum CaseBits : std::uint8_t {
  kFolderMissing = 1 << 0,     // the folder cannot be opened: ENOENT
  kFileMissing = 1 << 1,       // korvane.sav is not there
  kFileIsFolder = 1 << 2,      // korvane.sav is a directory
  kFileIsFifo = 1 << 3,        // korvane.sav is a named pipe
  kFstatFails = 1 << 4,        // fstat on the file fails with EIO
  kCloseFails = 1 << 5,        // closing the file fails with EIO (or EINTR, with kFolderUnreadable)
  kFolderUnreadable = 1 << 6,  // the folder opens for lookups only (O_PATH)
  kDataFolder = 1 << 7,        // the location is a data folder made by the first save
};

constexpr int kFolderFd = 100;
constexpr int kFileFd = 101;

class FakeFiles final : public save::FileSystem {
 public:
  FakeFiles(std::uint8_t bits, std::span<const std::uint8_t> script, std::span<const std::uint8_t> contents)
      : bits_(bits), script_(script), contents_(contents) {}

  int OpenAt(int dir, const char* path, int flags, mode_t) override {
    Check((flags & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) == 0);  // a load makes and changes nothing
    if (dir == AT_FDCWD) {
      Check((flags & O_DIRECTORY) != 0);
      if (bits_ & kFolderMissing) return Fail(ENOENT);
      if ((bits_ & kFolderUnreadable) && (flags & O_PATH) == 0) return Fail(EACCES);
      return Opened(kFolderFd);
    }
    Check(dir == kFolderFd && open_[0] && std::strcmp(path, save::kSaveFileName) == 0);
    Check((flags & O_NOFOLLOW) != 0 && (flags & O_NONBLOCK) != 0);  // never through a link, never blocking
    if (bits_ & kFileMissing) return Fail(ENOENT);
    return Opened(kFileFd);
  }
  int Fstat(int fd, struct stat* info) override {
    CheckOpen(fd);
    *info = {};
    if (fd == kFolderFd) {
      info->st_mode = S_IFDIR | 0700;
      info->st_nlink = 2;
      return 0;
    }
    if (bits_ & kFstatFails) return Fail(EIO);
    info->st_mode = (bits_ & kFileIsFolder) ? S_IFDIR | 0700 : (bits_ & kFileIsFifo) ? S_IFIFO | 0600 : S_IFREG | 0600;
    info->st_nlink = 1;
    info->st_size = static_cast<off_t>(contents_.size());
    return 0;
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    Check(fd == kFileFd && open_[1]);
    Check(size > 0 && position_ + size <= save::kSaveFileSize);  // never past byte 408
    ++reads_;
    Check(reads_ < 10000);  // no endless loop on a file system that keeps failing
    std::size_t give = size;
    if (next_ < script_.size()) {
      std::uint8_t step = script_[next_++];
      if (step == 0) {
        earlyEnd_ = true;
        return 0;
      }
      if (step >= 200 && step < 220) return Fail(EINTR);
      if (step >= 220 && step < 240) return Fail(EIO);
      if (step < 200) give = std::min<std::size_t>(size, step);
    }
    std::size_t left = contents_.size() > position_ ? contents_.size() - position_ : 0;
    give = std::min(give, left);
    std::memcpy(buffer, contents_.data() + position_, give);
    position_ += give;
    return static_cast<ssize_t>(give);
  }
  int Close(int fd) override {
    CheckOpen(fd);
    open_[fd - kFolderFd] = false;
    if (fd == kFileFd && (bits_ & kCloseFails)) return Fail((bits_ & kFolderUnreadable) ? EINTR : EIO);
    return 0;
  }
  // Nothing else is a load's business.
  ssize_t Write(int, const void*, std::size_t) override { return Forbidden(); }
  ssize_t PWrite(int, const void*, std::size_t, off_t) override { return Forbidden(); }
  int Ftruncate(int, off_t) override { return Forbidden(); }
  int MkdirAt(int, const char*, mode_t) override { return Forbidden(); }
  int ChmodAt(int, const char*, mode_t) override { return Forbidden(); }
  int RenameAt(int, const char*, int, const char*, unsigned) override { return Forbidden(); }
  int LinkAt(int, const char*, int, const char*, int) override { return Forbidden(); }
  int UnlinkAt(int, const char*, int) override { return Forbidden(); }
  int Fchmod(int, mode_t) override { return Forbidden(); }
  int Fchown(int, uid_t, gid_t) override { return Forbidden(); }

  bool AllClosed() const { return !open_[0] && !open_[1]; }
  bool EarlyEnd() const { return earlyEnd_; }
  bool ReadFailed() const { return readFailed_; }

 private:
  int Fail(int error) {
    if (error == EIO) readFailed_ = true;
    errno = error;
    return -1;
  }
  int Forbidden() { std::abort(); }
  int Opened(int fd) {
    Check(!open_[fd - kFolderFd]);
    open_[fd - kFolderFd] = true;
    return fd;
  }
  void CheckOpen(int fd) { Check((fd == kFolderFd || fd == kFileFd) && open_[fd - kFolderFd]); }

  std::uint8_t bits_;
  std::span<const std::uint8_t> script_;
  std::span<const std::uint8_t> contents_;
  bool open_[2] = {false, false};
  std::size_t position_ = 0;
  std::size_t next_ = 0;
  int reads_ = 0;
  bool earlyEnd_ = false;
  bool readFailed_ = false;
};

}  // namespace

void ReadThroughSeam(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  const std::uint8_t bits = input.empty() ? 0 : input[0];
  input = input.subspan(std::min<std::size_t>(1, input.size()));
  const std::size_t steps = input.empty() ? 0 : std::min<std::size_t>(input[0] % 32, input.size() - 1);
  input = input.subspan(std::min<std::size_t>(1, input.size()));
  std::span<const std::uint8_t> script = input.first(steps);
  std::span<const std::uint8_t> contents = input.subspan(steps);

  FakeFiles files(bits, script, contents);
  save::SaveLocation location;
  if (bits & kDataFolder) {
    location.directory = "/home/ana/.local/share/korvane";
    location.source = save::SaveLocationSource::HomeDataFolder;
    location.create = true;
    location.shownDirectory = location.directory;
  }
  const std::vector<std::uint8_t> untouched{42};
  std::vector<std::uint8_t> bytes = untouched;
  save::FileResult result = save::ReadSaveFile(files, location, bytes);

  Check(files.AllClosed());
  Check(result.path == location.FilePath());
  if (result) {
    Check(!(bits & (kFolderMissing | kFileMissing | kFileIsFolder | kFileIsFifo | kFstatFails)));
    Check(bytes.size() <= save::kSaveFileSize);
    Check(std::equal(bytes.begin(), bytes.end(), contents.begin(),
                     contents.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), contents.size()))));
    if (!files.EarlyEnd()) Check(bytes.size() == std::min(contents.size(), save::kSaveFileSize));
    save::DecodeSave(bytes);  // whatever was read decodes
    return;
  }
  Check(bytes == untouched);  // a failed load changes nothing
  Check(!result.cause.empty());
  const std::string message = result.message;
  if (bits & kFolderMissing) {
    Check(message == ((bits & kDataFolder) ? "File not found" : "Path not found"));
  } else if (bits & kFileMissing) {
    Check(message == "File not found");
  } else if (bits & (kFileIsFolder | kFileIsFifo | kFstatFails)) {
    Check(message == "Path/File access error");
  } else {
    Check(files.ReadFailed() || (bits & kCloseFails));
    Check(message == "Path/File access error");
  }
}

}  // namespace korvane::fuzz
