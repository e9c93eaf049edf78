// Writing and reading the player's files on a POSIX system.
#include "files/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "files/temp_steps.h"

#ifndef RENAME_NOREPLACE
// Linux's own value for the flag, for system headers that lack it. A file system that does not
// support the flag answers EINVAL, which Publish takes as the sign to use a link instead.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace korvane::files {

namespace {

using platform::FileResult;

// The system's calls, as the shared steps take them.
struct SystemCalls {
  // A plain wrapper leaves errno as the system set it. Publish reads errno right after a shared
  // step fails, so nothing may be added here that disturbs it.
  int OpenAt(int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); }
  ssize_t Write(int fd, const void* buffer, std::size_t size) { return ::write(fd, buffer, size); }
  ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) {
    return ::pwrite(fd, buffer, size, offset);
  }
  int Fsync(int fd) { return ::fsync(fd); }
  int Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
  int Close(int fd) { return ::close(fd); }
  int Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
  int FstatAt(int dir, const char* path, struct stat* info, int flags) { return ::fstatat(dir, path, info, flags); }
  int MkdirAt(int dir, const char* path, mode_t mode) { return ::mkdirat(dir, path, mode); }
  // With AT_SYMLINK_NOFOLLOW the change never reaches what a link leads to; a system that cannot
  // change a link's own mode returns an error instead.
  int ChmodAt(int dir, const char* path, mode_t mode) { return ::fchmodat(dir, path, mode, AT_SYMLINK_NOFOLLOW); }
  int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) {
    return ::linkat(fromDir, from, toDir, to, flags);
  }
  int UnlinkAt(int dir, const char* path, int flags) { return ::unlinkat(dir, path, flags); }
  int Lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
  int ListDirectory(int dir, std::vector<std::string>& names) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so the listing works
    // on one of its own. The caller's `dir` stays open, and its read position is not moved.
    int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return -1;
    DIR* stream = ::fdopendir(own);
    // A failed fdopendir has not taken the descriptor over, so it is still ours to close.
    if (stream == nullptr) {
      ::close(own);
      return -1;
    }
    names.clear();
    while (const dirent* entry = ::readdir(stream)) {
      // The entry's memory belongs to the stream and the next readdir may overwrite it, hence the
      // copy.
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(stream);
    return 0;
  }
};

using Descriptor = steps::Descriptor<SystemCalls>;

// Callers have already ruled out a regular file, so the last return covers whatever kind is left.
// A link is recognised only in a mode taken without following links (lstat, or
// AT_SYMLINK_NOFOLLOW).
std::string KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "it is a symbolic link";
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  return "it is not a regular file";
}

// The folder and the name of a path: "a/b/c.toml" is "a/b" and "c.toml", "c.toml" is "." and
// "c.toml". Empty names (a path ending in "/", ".", "..") are no file.
bool Split(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.find_last_of('/');
  // A slash at position 0 needs its own case: for "/c.toml" the part before the slash is empty,
  // but the folder is "/".
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name.empty() && name != "." && name != "..";
}

// Where a write stands once it has a folder and knows what is at the name.
struct Target {
  SystemCalls calls;
  std::string name;
  std::string prefix;  // the temporaries' names: ".NAME.tmp-" and 16 hexadecimal digits
  // The number held by the Descriptor that Prepare fills; Target only borrows it and does not
  // close it.
  int dir = -1;
  bool replacing = false;
  // The permission bits Publish gives the temporary before it takes the file's name.
  mode_t mode = 0;
};

// Opens the folder (making it when asked) and looks at what is at the name.
FileResult Prepare(const std::string& path, const SafeWrite& how, Target& target, Descriptor& dir) {
  std::string folder;
  if (!Split(path, folder, target.name)) return FileResult::Failed(how.message, path, "it names no file");
  target.prefix = "." + target.name + ".tmp-";
  // The folder is opened once, and the look at the name, the rename and the clean-up go through
  // this descriptor, so they stay in one folder even if its path is changed meanwhile.
  dir.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Only ENOENT leads to making folders; a folder that exists but cannot be opened fails below
  // with its own errno.
  if (dir.get() < 0 && errno == ENOENT && how.folders == Folders::MakeMissing) {
    if (steps::MakeFolders(target.calls, folder) != 0) return FileResult::Failed(how.message, path, errno);
    dir.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (dir.get() < 0) return FileResult::Failed(how.message, path, errno);
  target.dir = dir.get();
  struct stat old {};
  // Looking without following shows a link as a link, even one that leads nowhere, so the next
  // test refuses it.
  if (::fstatat(dir.get(), target.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(old.st_mode)) return FileResult::Failed(how.message, path, KindOf(old.st_mode));
    if (how.existing == Existing::Refuse) return FileResult::Failed(how.message, path, "it exists already");
    target.replacing = true;
    // A replaced file keeps its permission bits, with the owner's read and write added: 0640 stays
    // 0640, 0444 becomes 0644.
    target.mode = (old.st_mode & 07777) | S_IRUSR | S_IWUSR;
  } else if (errno == ENOENT) {
    target.mode = steps::NewFileMode();
  } else {
    // With any other error it is unknown what stands at the name, so the write stops before a
    // temporary is made.
    return FileResult::Failed(how.message, path, errno);
  }
  return {};
}

// Writes the bytes to a new temporary and puts it in place; the descriptor of the file now at
// the path in `published` when asked for (else it is closed).
FileResult Publish(const std::string& path, std::string_view bytes, const SafeWrite& how, int* published) {
  Target target;
  Descriptor dir(target.calls, -1);
  if (FileResult prepared = Prepare(path, how, target, dir); !prepared) return prepared;
  SystemCalls& calls = target.calls;
  steps::Temporary temp;
  if (steps::CreateTemporary(calls, dir.get(), true, target.prefix, temp) != 0) {
    return FileResult::Failed(how.message, path, errno);
  }
  Descriptor fd(calls, temp.fd);
  // The error comes in by value, so it is read from errno before closing and unlinking can change
  // it. A temporary with an empty name has no entry in the folder and goes away with its
  // descriptor.
  auto abandon = [&](int error) {
    fd.Reset();
    if (!temp.name.empty()) ::unlinkat(dir.get(), temp.name.c_str(), 0);
    return FileResult::Failed(how.message, path, error);
  };
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (steps::WriteAll(calls, fd.get(), data, bytes.size(), false) != 0) return abandon(errno);
  // Set on the descriptor, the mode is not cut down by the umask. It comes after the writing,
  // which can clear set-user-ID bits, and before the sync and the rename, so the file appears at
  // its path with its mode complete.
  if (::fchmod(fd.get(), target.mode) != 0) return abandon(errno);
  const bool synced = how.durability == Durability::Synced;
  // The bytes must be on the disk before the rename; otherwise a power cut could leave the new
  // name on a file without its contents.
  if (synced && steps::Retrying([&] { return ::fsync(fd.get()); }) != 0) return abandon(errno);
  // An unnamed temporary gets its name only once it is fully written, because a rename needs a
  // name to start from.
  if (temp.name.empty() && steps::NameTemporary(calls, dir.get(), target.prefix, temp) != 0) return abandon(errno);
  // A write that refuses an existing file never replaces one that turned up meanwhile.
  int renamed = 0;
  if (how.existing == Existing::Refuse) {
#if defined(__linux__)
    renamed = ::renameat2(dir.get(), temp.name.c_str(), dir.get(), target.name.c_str(), RENAME_NOREPLACE);
#else
    // Without renameat2 this imitates its "flag not supported" answer, so the link below does the
    // work.
    renamed = -1;
    errno = EINVAL;
#endif
    if (renamed != 0 && errno == EINVAL) {  // no such flag here: a link refuses an existing name too
      renamed = ::linkat(dir.get(), temp.name.c_str(), dir.get(), target.name.c_str(), 0);
      // The link gave the file a second name; dropping the temporary one leaves just the path
      // asked for.
      if (renamed == 0) ::unlinkat(dir.get(), temp.name.c_str(), 0);
    }
    if (renamed != 0 && errno == EEXIST) return abandon(EEXIST);
  } else {
    renamed = ::renameat(dir.get(), temp.name.c_str(), dir.get(), target.name.c_str());
  }
  if (renamed != 0) return abandon(errno);
  temp.name.clear();
  FileResult result;
  if (published != nullptr) {
    *published = fd.Release();
  } else if (fd.Close() != 0 && errno != EINTR) {
    result.warning = std::string("closing it failed: ") + std::strerror(errno);
  }
  // The file's own sync covers its contents; the new name lives in the folder, which needs a sync
  // of its own.
  if (synced) steps::Retrying([&] { return ::fsync(dir.get()); });
  steps::RemoveStaleTemporaries(calls, dir.get(),
                                [&](const std::string& name) { return steps::IsTempName(name, target.prefix); });
  return result;
}

int OpenForReading(const std::string& path, const char* message, FileResult& result) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
  // terminal from becoming the program's controlling one. The kind is then checked on the
  // descriptor, so what was checked is what gets read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, since the lstat below may overwrite errno.
    const int error = errno;
    struct stat info {};
    // ELOOP is a link at the path; say so rather than "too many levels of symbolic links".
    if (error == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      result = FileResult::Failed(message, path, KindOf(info.st_mode));
      result.error = ELOOP;
    } else {
      result = FileResult::Failed(message, path, error);
    }
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result = FileResult::Failed(message, path, errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    result = FileResult::Failed(message, path, KindOf(info.st_mode));
    ::close(fd);
    return -1;
  }
  // A regular file never blocks; reads go on as ordinary ones.
  const int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    result = FileResult::Failed(message, path, errno);
    ::close(fd);
    return -1;
  }
  result = {};
  return fd;
}

}  // namespace

FileResult WriteFileSafely(const std::string& path, std::string_view bytes, const SafeWrite& how) {
  try {
    return Publish(path, bytes, how, nullptr);
  } catch (const std::exception& error) {
    return FileResult::Failed(how.message, path, error.what());
  }
}

std::FILE* CreateFileSafely(const std::string& path, const SafeWrite& how, FileResult& result) {
  int fd = -1;
  try {
    // `fd` is set only when Publish succeeds, so the test of `result` below must come before it is
    // used.
    result = Publish(path, {}, how, &fd);
  } catch (const std::exception& error) {
    result = FileResult::Failed(how.message, path, error.what());
  }
  if (!result) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    result = FileResult::Failed(how.message, path, errno);
    ::close(fd);
  }
  return file;
}

FileResult ReadFileSafely(const std::string& path, std::size_t maxBytes, std::string& bytes, const char* message) {
  FileResult result;
  const int fd = OpenForReading(path, message, result);
  if (fd < 0) return result;
  struct stat info {};
  ::fstat(fd, &info);
  // The failure is built by the caller before this runs, so errno is read before close can change
  // it.
  auto fail = [&](FileResult failure) {
    ::close(fd);
    return failure;
  };
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    return fail(FileResult::Failed(message, path, "larger than " + std::to_string(maxBytes) + " bytes"));
  }
  try {
    std::string read;
    // Sized once from the file's length, so a large file is held once, never while it grows.
    read.resize(static_cast<std::size_t>(info.st_size) + 1);
    // A 10-byte file gets an 11-byte buffer: one read brings 10 bytes, the next returns 0 and ends
    // the loop without growing it. The buffer grows only if the file did.
    std::size_t done = 0;
    for (;;) {
      if (done == read.size()) {
        // The buffer stops at maxBytes + 1, and filling that extra byte proves the file too large.
        // With a limit of 100, a growing file fills 101 bytes, the loop ends and the test below
        // refuses it.
        if (read.size() > maxBytes) break;
        read.resize(std::min(maxBytes + 1, read.size() * 2 + 4096));
      }
      const ssize_t n = ::read(fd, read.data() + done, read.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(FileResult::Failed(message, path, errno));
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done > maxBytes) {
      return fail(FileResult::Failed(message, path, "larger than " + std::to_string(maxBytes) + " bytes"));
    }
    read.resize(done);
    // The caller's string is touched only here, so after a failure it still holds what it held
    // before.
    bytes = std::move(read);
  } catch (const std::bad_alloc&) {
    return fail(FileResult::Failed(message, path, ENOMEM));
  } catch (const std::exception& error) {
    return fail(FileResult::Failed(message, path, error.what()));
  }
  ::close(fd);
  return {};
}

std::FILE* OpenFileSafely(const std::string& path, const char* message, FileResult& result) {
  const int fd = OpenForReading(path, message, result);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    result = FileResult::Failed(message, path, errno);
    ::close(fd);
  }
  return file;
}

// ENOTDIR counts too: for "a/b.toml" where "a" is a plain file, there can be no file at the path.
bool IsMissing(const FileResult& result) { return !result && (result.error == ENOENT || result.error == ENOTDIR); }

std::string NotRegularFile(const std::string& path) {
  struct stat info {};
  // A path that cannot be looked at, for whatever reason, also gives an empty answer.
  if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  return KindOf(info.st_mode);
}

}  // namespace korvane::files
