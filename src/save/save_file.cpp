// Saving and loading "korvane.sav".
#include "save/save_file.h"

#include "files/temp_steps.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)  // where the system has no such flag, RenameAt refuses it
#endif

namespace korvane::save {

const char* FileErrorMessage(FileOp op, int error) {
  constexpr const char* kFileNotFound = "File not found";
  constexpr const char* kPathNotFound = "Path not found";
  constexpr const char* kPermissionDenied = "Permission denied";
  constexpr const char* kAccessError = "Path/File access error";
  constexpr const char* kTooManyFiles = "Too many files";
  constexpr const char* kDiskFull = "Disk full";
  const bool opening = op == FileOp::SaveOpen || op == FileOp::SaveCreate;
  switch (error) {
    case ENOENT:
      return op == FileOp::LoadOpen ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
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
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return opening ? kTooManyFiles : kAccessError;  // no free file handle
    case ENOSPC:
    case EDQUOT:
      return opening ? kTooManyFiles : kDiskFull;  // no room for a new entry, or for the data
    case EEXIST:
    case EMLINK:
      return op == FileOp::SaveCreate ? kTooManyFiles : kAccessError;  // no free name, no free link
    case EFBIG:
      return kDiskFull;
    default:
      return kAccessError;  // EIO and the rest
  }
}

namespace {

// The C library's own words for an error, as std::generic_category() gives them natively; the
// page's C++ library would bring formatted printing along for that.
std::string Reason(int error) { return std::strerror(error); }

using Descriptor = files::steps::Descriptor<FileSystem>;
using files::steps::CurrentUmask;
using files::steps::LockWhole;
using files::steps::MakeFolders;
using files::steps::Retrying;
using files::steps::SameFile;
using files::steps::Temporary;
using files::steps::WriteAll;

std::string TempName() { return files::steps::TempName(kTempPrefix); }

int CreateTemporary(FileSystem& files, int dir, bool unnamed, Temporary& temp) {
  return files::steps::CreateTemporary(files, dir, unnamed, kTempPrefix, temp);
}
int LinkUnnamed(FileSystem& files, int fd, int dir, const char* name) {
  return files::steps::LinkUnnamed(files, fd, dir, name);
}

struct Outcome {
  const SaveLocation& location;
  FileResult Fail(FileOp op, int error, std::string cause = {}) const {
    FileResult result;
    result.message = FileErrorMessage(op, error);
    result.error = error;
    result.cause = cause.empty() ? Reason(error) : std::move(cause);
    result.path = location.FilePath();
    return result;
  }
  FileResult Success() const {
    FileResult result;
    result.path = location.FilePath();
    return result;
  }
};

// Ours: the prefix and 16 hexadecimal digits, or the "<pid>-<counter>" of earlier versions.
bool IsTempName(const std::string& name) {
  if (!name.starts_with(kTempPrefix)) return false;
  if (files::steps::IsTempName(name, kTempPrefix)) return true;
  std::string rest = name.substr(std::strlen(kTempPrefix));
  std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i != dash && (rest[i] < '0' || rest[i] > '9')) return false;
  }
  return true;
}

// A folder someone other than its owner may write in: its group or everyone. There another
// user can plant names, links and files, so nothing there but the player's own files is
// trusted (see WriteSaveFile).
bool OthersCanWrite(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

constexpr const char* kNotOwn = "korvane.sav here belongs to another user, and others can write in this folder";

// What OpenFolder found out about the folder.
struct Folder {
  bool lookupsOnly = false;  // opened with O_PATH: it cannot be read, listed or synced
  bool statted = false;      // `info` holds the folder's status
  struct stat info {};
};

// Opens the location's folder: readable where it can (to sync it), else for lookups only.
int OpenFolder(FileSystem& files, const SaveLocation& location, Folder& folder) {
  int fd = files.OpenAt(AT_FDCWD, location.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  folder.lookupsOnly = false;
  if (fd < 0 && errno == EACCES) {
    fd = files.OpenAt(AT_FDCWD, location.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    folder.lookupsOnly = true;
  }
  if (fd < 0) return -1;
  // A folder removed while open still opens; nothing can be made or found in it.
  struct stat& info = folder.info;
  folder.statted = files.Fstat(fd, &info) == 0;
  if (folder.statted && info.st_nlink == 0) {
    files.Close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}

// Writes the 409 bytes over "korvane.sav" itself: write, truncate, sync. Writing first and
// truncating after means a file at least 409 bytes long is never shorter than a save at any
// moment. On a failure the old bytes (as far as 409) go back.
FileResult WriteInPlace(FileSystem& files, int dir, const struct stat& old, const SaveBytes& bytes,
                        const Outcome& outcome) {
  bool readable = true;
  Descriptor fd(files, files.OpenAt(dir, kSaveFileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (fd.get() < 0 && errno == EACCES) {
    readable = false;
    fd.Reset(files.OpenAt(dir, kSaveFileName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  }
  if (fd.get() < 0) return outcome.Fail(FileOp::SaveOpen, errno);
  struct stat opened {};
  if (files.Fstat(fd.get(), &opened) != 0) return outcome.Fail(FileOp::SaveOpen, errno);
  if (!SameFile(opened, old) || !S_ISREG(opened.st_mode)) {
    return outcome.Fail(FileOp::SaveOpen, EBUSY, "korvane.sav changed while it was being saved");
  }
  if (LockWhole(files, fd.get(), F_WRLCK) != 0) {
    if (errno != EACCES && errno != EAGAIN) return outcome.Fail(FileOp::SaveOpen, errno);
    return outcome.Fail(FileOp::SaveOpen, EAGAIN, "another program holds a lock on korvane.sav");
  }

  std::vector<std::uint8_t> backup;
  if (readable) {
    backup.resize(kSaveFileSize);
    std::size_t got = 0;
    while (got < backup.size()) {
      ssize_t n = files.PRead(fd.get(), backup.data() + got, backup.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    backup.resize(got);
  }
  auto restore = [&](int error) {
    if (readable) {
      WriteAll(files, fd.get(), backup.data(), backup.size(), true);
      if (opened.st_size < static_cast<off_t>(kSaveFileSize)) files.Ftruncate(fd.get(), opened.st_size);
      Retrying([&] { return files.Fsync(fd.get()); });
    }
    return outcome.Fail(FileOp::SaveWrite, error);
  };
  if (WriteAll(files, fd.get(), bytes.data(), bytes.size(), true) != 0) return restore(errno);
  if (opened.st_size != static_cast<off_t>(kSaveFileSize) &&
      Retrying([&] { return files.Ftruncate(fd.get(), static_cast<off_t>(kSaveFileSize)); }) != 0) {
    return restore(errno);
  }
  if (Retrying([&] { return files.Fsync(fd.get()); }) != 0) return restore(errno);
  FileResult result = outcome.Success();
  result.inPlace = true;
  if (fd.Close() != 0 && errno != EINTR) {
    result.warning = "the save is written and synced but closing it failed: " + Reason(errno);
  }
  return result;
}

// The save's own stale temporaries, named as this korvane names them or as earlier ones did.
void RemoveStaleTemporaries(FileSystem& files, int dir) {
  files::steps::RemoveStaleTemporaries(files, dir, [](const std::string& name) { return IsTempName(name); });
}

}  // namespace

FileResult WriteSaveFile(FileSystem& files, const SaveLocation& location, const SaveBytes& bytes) {
  const Outcome outcome{location};
  Folder folder;
  Descriptor dir(files, OpenFolder(files, location, folder));
  if (dir.get() < 0 && errno == ENOENT && location.create) {
    if (MakeFolders(files, location.directory) != 0) return outcome.Fail(FileOp::SaveCreate, errno);
    dir.Reset(OpenFolder(files, location, folder));
  }
  if (dir.get() < 0) return outcome.Fail(FileOp::SaveOpen, errno);
  // Whether others can write in the folder decides what is trusted there: not knowing is
  // no save.
  if (!folder.statted && files.Fstat(dir.get(), &folder.info) != 0) return outcome.Fail(FileOp::SaveOpen, errno);
  const bool shared = OthersCanWrite(folder.info);
  // A folder opened for lookups only (one the player may write in but not read) cannot be
  // synced; its new entry is as safe as the file system makes it, and that is no failure.
  const bool syncable = !folder.lookupsOnly;

  bool unnamed = true;
  // Another attempt when korvane.sav turns up while a first save is being made, or when the
  // temporary cannot be named and a named one is tried instead.
  for (int attempt = 0; attempt < 4; ++attempt) {
    mode_t mode = 0;
    struct stat old {};
    const bool replacing = files.FstatAt(dir.get(), kSaveFileName, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing) {
      if (S_ISLNK(old.st_mode)) return outcome.Fail(FileOp::SaveOpen, ELOOP, "korvane.sav is a symbolic link");
      if (S_ISDIR(old.st_mode)) return outcome.Fail(FileOp::SaveOpen, EISDIR, "korvane.sav is a directory");
      if (!S_ISREG(old.st_mode)) return outcome.Fail(FileOp::SaveOpen, EACCES, "korvane.sav is not a regular file");
      // Read-only means no write bit at all, and refuses even root.
      if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return outcome.Fail(FileOp::SaveOpen, EACCES, "korvane.sav is read-only");
      }
      // In a shared folder only the player's own file is saved over: another user's could be
      // read by its owner, or be a link to something else of theirs.
      if (shared && old.st_uid != ::geteuid()) return outcome.Fail(FileOp::SaveOpen, EACCES, kNotOwn);
      if (files.AccessAt(dir.get(), kSaveFileName, W_OK, 0) != 0) return outcome.Fail(FileOp::SaveOpen, errno);
      mode = old.st_mode & 07777;
      // A rename would leave the other links with the old game. In a shared folder the other
      // link may be one another user made to an unrelated file of the player's: that file is
      // never written, and the save is replaced as a new file instead.
      if (old.st_nlink > 1 && !shared) return WriteInPlace(files, dir.get(), old, bytes, outcome);
    } else if (errno == ENOENT) {
      // Always readable and writable by its owner, whatever the umask: a save that cannot be
      // loaded is no save.
      mode = (0666 & ~CurrentUmask()) | S_IRUSR | S_IWUSR;
    } else {
      return outcome.Fail(FileOp::SaveOpen, errno);
    }

    Temporary temp;
    if (CreateTemporary(files, dir.get(), unnamed, temp) != 0) {
      // A folder that refuses new files but holds a writable save: a save that works beats a
      // refused one.
      if (replacing && !shared && (errno == EACCES || errno == EPERM)) {
        return WriteInPlace(files, dir.get(), old, bytes, outcome);
      }
      return outcome.Fail(FileOp::SaveCreate, errno);
    }
    Descriptor fd(files, temp.fd);
    auto discard = [&] {
      int error = errno;
      fd.Reset();
      if (!temp.name.empty()) files.UnlinkAt(dir.get(), temp.name.c_str(), 0);
      errno = error;
    };
    auto abandon = [&](FileOp op, int error) {
      discard();
      return outcome.Fail(op, error);
    };
    auto noRoom = [](int error) { return error == ENOSPC || error == EDQUOT || error == EMLINK; };
    if (WriteAll(files, fd.get(), bytes.data(), bytes.size(), false) != 0) return abandon(FileOp::SaveWrite, errno);
    // The new file takes the old one's owner where the system allows it (so a save made with
    // sudo does not lock its owner out), and always its permission bits.
    if (replacing && !shared && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
      files.Fchown(fd.get(), old.st_uid, old.st_gid);
    }
    if (files.Fchmod(fd.get(), mode) != 0) return abandon(FileOp::SaveWrite, errno);
    if (Retrying([&] { return files.Fsync(fd.get()); }) != 0) return abandon(FileOp::SaveWrite, errno);

    bool published = false;
    if (temp.name.empty() && !replacing) {
      // A first save needs no temporary name at all: the file is linked in as korvane.sav.
      if (LinkUnnamed(files, fd.get(), dir.get(), kSaveFileName) == 0) {
        published = true;
      } else if (errno == EEXIST) {  // korvane.sav turned up meanwhile: look at it again
        discard();
        continue;
      } else if (noRoom(errno)) {
        return abandon(FileOp::SaveCreate, errno);
      } else {
        discard();
        unnamed = false;  // linking refused: write a named temporary instead
        continue;
      }
    } else if (temp.name.empty()) {
      // The temporary is named only now, just before the rename.
      bool linked = false;
      for (int tries = 0; tries < 100 && !linked; ++tries) {
        std::string name = TempName();
        if (LinkUnnamed(files, fd.get(), dir.get(), name.c_str()) == 0) {
          temp.name = name;
          linked = true;
        } else if (errno != EEXIST) {
          break;
        }
      }
      if (!linked) {
        if (noRoom(errno) || errno == EEXIST) return abandon(FileOp::SaveCreate, errno);
        discard();
        unnamed = false;
        continue;
      }
    }
    if (!published) {
      // A first save never replaces a korvane.sav that turned up meanwhile.
      const unsigned flags = replacing ? 0u : static_cast<unsigned>(RENAME_NOREPLACE);
      int renamed = files.RenameAt(dir.get(), temp.name.c_str(), dir.get(), kSaveFileName, flags);
      if (renamed != 0 && flags != 0 && errno == EINVAL) {
        renamed = files.RenameAt(dir.get(), temp.name.c_str(), dir.get(), kSaveFileName, 0);  // no such flag here
      }
      if (renamed != 0 && flags != 0 && errno == EEXIST) {
        discard();
        continue;
      }
      if (renamed != 0) return abandon(replacing ? FileOp::SaveWrite : FileOp::SaveCreate, errno);
    }

    FileResult result = outcome.Success();
    // On Linux a failed or interrupted close has still released the descriptor, and the data
    // is already on disk.
    if (fd.Close() != 0 && errno != EINTR) {
      result.warning = "the save is in place but closing it failed: " + Reason(errno);
    }
    if (syncable && Retrying([&] { return files.Fsync(dir.get()); }) != 0 && errno != EINVAL) {
      // The new save is in place; only its survival of a power cut is in doubt.
      result.warning = "the save is written but the folder could not be synced: " + Reason(errno);
    }
    RemoveStaleTemporaries(files, dir.get());
    return result;
  }
  return outcome.Fail(FileOp::SaveOpen, EBUSY, "korvane.sav kept changing while it was being saved");
}

FileResult ReadSaveFile(FileSystem& files, const SaveLocation& location, std::vector<std::uint8_t>& bytes) {
  const Outcome outcome{location};
  Folder folder;
  Descriptor dir(files, OpenFolder(files, location, folder));
  if (dir.get() < 0) {
    // The data folder is made by the first save: before it, there is no saved game.
    if (errno == ENOENT && location.create) return outcome.Fail(FileOp::LoadOpen, ENOENT);
    return outcome.Fail(FileOp::LoadFolder, errno);
  }
  Descriptor fd(files, files.OpenAt(dir.get(), kSaveFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (fd.get() < 0) {
    if (errno == ELOOP) return outcome.Fail(FileOp::LoadOpen, ELOOP, "korvane.sav is a symbolic link");
    return outcome.Fail(FileOp::LoadOpen, errno);
  }
  struct stat info {};
  if (files.Fstat(fd.get(), &info) != 0) return outcome.Fail(FileOp::LoadOpen, errno);
  if (S_ISDIR(info.st_mode)) return outcome.Fail(FileOp::LoadOpen, EISDIR, "korvane.sav is a directory");
  if (!S_ISREG(info.st_mode)) return outcome.Fail(FileOp::LoadOpen, EACCES, "korvane.sav is not a regular file");
  // Another user's file in a shared folder is a game they chose for the player.
  if (info.st_uid != ::geteuid() && (!folder.statted || OthersCanWrite(folder.info))) {
    return outcome.Fail(FileOp::LoadOpen, EACCES, kNotOwn);
  }

  // Read into a buffer of our own: a failed load leaves the caller's bytes as they were.
  std::vector<std::uint8_t> read(kSaveFileSize, 0);
  std::size_t done = 0;
  while (done < kSaveFileSize) {
    ssize_t n = files.Read(fd.get(), read.data() + done, kSaveFileSize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return outcome.Fail(FileOp::LoadRead, errno);
    if (n == 0) break;  // a short file: the rest reads as 0
    done += std::min(static_cast<std::size_t>(n), kSaveFileSize - done);
  }
  read.resize(done);
  if (fd.Close() != 0 && errno != EINTR) return outcome.Fail(FileOp::LoadRead, errno);
  bytes = std::move(read);
  return outcome.Success();
}

}  // namespace korvane::save
