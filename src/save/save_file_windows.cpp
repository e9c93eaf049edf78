// Saving and loading "korvane.sav" on Windows: a temporary in the same folder, written, flushed
// and moved over the old file with write-through, which NTFS does as one step.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "files/windows_files.h"
#include "save/save_file.h"

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L  // newer SDKs only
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
  switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND:
      return op == FileOp::LoadOpen ? kFileNotFound : kPathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return kPathNotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return kPermissionDenied;  // another program holds the file or a lock on it
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANT_RESOLVE_FILENAME:
      return kAccessError;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return opening ? kTooManyFiles : kAccessError;  // no free file handle
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
      return opening ? kTooManyFiles : kDiskFull;  // no room for a new entry, or for the data
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return op == FileOp::SaveCreate ? kTooManyFiles : kAccessError;  // no free name
    case ERROR_FILE_TOO_LARGE:
      return kDiskFull;
    default:
      return kAccessError;
  }
}

namespace {

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || folder == L".") return name;
  if (folder.back() == L'\\' || folder.back() == L'/') return folder + name;
  return folder + L"\\" + name;
}

struct Outcome {
  const SaveLocation& location;
  FileResult Fail(FileOp op, std::uint32_t error, std::string cause = {}) const {
    FileResult result;
    result.message = FileErrorMessage(op, static_cast<int>(error));
    result.error = static_cast<int>(error);
    result.cause = cause.empty() ? files::WindowsErrorText(error) : std::move(cause);
    result.path = location.FilePath();
    return result;
  }
  FileResult Success() const {
    FileResult result;
    result.path = location.FilePath();
    return result;
  }
};

// A handle closed when it goes out of scope (errors ignored: only read-only ones and ones
// already given up are left to it).
class Handle {
 public:
  Handle(FileSystem& files, FileHandle file) : files_(files), file_(file) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }
  FileHandle get() const { return file_; }
  void Reset() {
    if (file_ != nullptr) files_.Close(file_);
    file_ = nullptr;
  }
  bool Close() {
    const bool ok = file_ == nullptr || files_.Close(file_);
    file_ = nullptr;
    return ok;
  }

 private:
  FileSystem& files_;
  FileHandle file_;
};

bool IsFolder(std::uint32_t attributes) {
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsTempName(const std::string& name) {
  if (!name.starts_with(kTempPrefix)) return false;
  std::string rest = name.substr(std::strlen(kTempPrefix));
  std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i != dash && (rest[i] < '0' || rest[i] > '9')) return false;
  }
  return true;
}

std::wstring TempName() {
  static unsigned counter = 0;
  return files::Widen(std::string(kTempPrefix) + std::to_string(::GetCurrentProcessId()) + "-" +
                      std::to_string(counter++));
}

// Makes the folder and any missing parent; a drive ("C:") or a share's root is never made.
bool MakeFolders(FileSystem& files, const std::wstring& path) {
  for (std::size_t end = path.find_first_of(L"\\/", 1);; end = path.find_first_of(L"\\/", end + 1)) {
    std::wstring prefix = path.substr(0, end);
    const bool root = prefix.empty() || prefix.back() == L':' || prefix == L"." || prefix == L".." ||
                      (prefix.starts_with(L"\\\\") && std::count(prefix.begin(), prefix.end(), L'\\') < 4);
    if (!root && !files.MakeFolder(prefix) && files.LastError() != ERROR_ALREADY_EXISTS) return false;
    if (end == std::wstring::npos) return true;
  }
}

bool WriteAll(FileSystem& files, FileHandle file, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::uint32_t wrote = 0;
    if (!files.Write(file, data + done, static_cast<std::uint32_t>(size - done), wrote)) return false;
    if (wrote == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    done += wrote;
  }
  return true;
}

// Stale temporaries of saves that never finished. A temporary being written is open without
// sharing, so deleting it fails, and only dead saves' ones go.
void RemoveStaleTemporaries(FileSystem& files, const std::wstring& folder) {
  std::vector<std::wstring> names;
  if (!files.List(folder, files::Widen(kTempPrefix) + L"*", names)) return;
  for (const std::wstring& name : names) {
    if (!IsTempName(files::Narrow(name))) continue;
    const std::wstring path = Join(folder, name);
    const std::uint32_t attributes = files.Attributes(path);
    if (attributes == kNoAttributes || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    files.Delete(path);
  }
}

// Why a move over korvane.sav was refused: Windows says "access denied" also when another
// program has the file open, which is the sharing case.
std::uint32_t MoveRefusal(FileSystem& files, const std::wstring& target, std::uint32_t error) {
  if (error != ERROR_ACCESS_DENIED) return error;
  FileHandle probe = files.Open(target, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT);
  if (probe != nullptr) {
    files.Close(probe);
    return error;
  }
  return files.LastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

}  // namespace

FileResult WriteSaveFile(FileSystem& files, const SaveLocation& location, const SaveBytes& bytes) {
  const Outcome outcome{location};
  const std::wstring folder = files::Widen(location.directory);
  std::uint32_t attributes = files.Attributes(folder);
  if (attributes == kNoAttributes) {
    const std::uint32_t error = files.LastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    if (!missing || !location.create) return outcome.Fail(FileOp::SaveOpen, missing ? ERROR_PATH_NOT_FOUND : error);
    if (!MakeFolders(files, folder)) return outcome.Fail(FileOp::SaveCreate, files.LastError());
    attributes = files.Attributes(folder);
    if (attributes == kNoAttributes) return outcome.Fail(FileOp::SaveOpen, files.LastError());
  }
  if (!IsFolder(attributes)) return outcome.Fail(FileOp::SaveOpen, ERROR_DIRECTORY, "the save folder is a file");

  const std::wstring target = Join(folder, files::Widen(kSaveFileName));
  // Another attempt when korvane.sav turns up while a first save is made, or when a cleaner
  // of another save took the temporary between its close and its move.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::uint32_t old = files.Attributes(target);
    const bool replacing = old != kNoAttributes;
    if (replacing) {
      if ((old & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return outcome.Fail(FileOp::SaveOpen, ERROR_ACCESS_DENIED, "korvane.sav is a symbolic link");
      }
      if ((old & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return outcome.Fail(FileOp::SaveOpen, ERROR_ACCESS_DENIED, "korvane.sav is a directory");
      }
      if ((old & FILE_ATTRIBUTE_READONLY) != 0) {
        return outcome.Fail(FileOp::SaveOpen, ERROR_ACCESS_DENIED, "korvane.sav is read-only");
      }
    } else if (const std::uint32_t error = files.LastError(); error != ERROR_FILE_NOT_FOUND) {
      return outcome.Fail(FileOp::SaveOpen, error);
    }

    // The temporary, open without sharing and locked while it is written.
    std::wstring temp;
    FileHandle created = nullptr;
    for (int tries = 0; tries < 100 && created == nullptr; ++tries) {
      temp = Join(folder, TempName());
      created = files.Open(temp, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
      if (created == nullptr && files.LastError() != ERROR_FILE_EXISTS) break;
    }
    if (created == nullptr) return outcome.Fail(FileOp::SaveCreate, files.LastError());
    Handle file(files, created);
    auto abandon = [&](FileOp op, std::uint32_t error) {
      file.Reset();
      files.Delete(temp);
      return outcome.Fail(op, error);
    };
    if (!files.LockWhole(file.get())) return abandon(FileOp::SaveCreate, files.LastError());
    if (!WriteAll(files, file.get(), bytes.data(), bytes.size())) return abandon(FileOp::SaveWrite, files.LastError());
    if (!files.Flush(file.get())) return abandon(FileOp::SaveWrite, files.LastError());
    if (!file.Close()) return abandon(FileOp::SaveWrite, files.LastError());

    if (!files.Move(temp, target, replacing)) {
      const std::uint32_t error = files.LastError();
      files.Delete(temp);
      // A first save never replaces a korvane.sav that turned up meanwhile: look at it again.
      if (!replacing && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) continue;
      if (error == ERROR_FILE_NOT_FOUND && files.Attributes(folder) != kNoAttributes) continue;
      return outcome.Fail(replacing ? FileOp::SaveWrite : FileOp::SaveCreate, MoveRefusal(files, target, error));
    }
    RemoveStaleTemporaries(files, folder);
    return outcome.Success();
  }
  return outcome.Fail(FileOp::SaveOpen, ERROR_SHARING_VIOLATION, "korvane.sav kept changing while it was being saved");
}

FileResult ReadSaveFile(FileSystem& files, const SaveLocation& location, std::vector<std::uint8_t>& bytes) {
  const Outcome outcome{location};
  const std::wstring folder = files::Widen(location.directory);
  const std::uint32_t attributes = files.Attributes(folder);
  if (attributes == kNoAttributes) {
    const std::uint32_t error = files.LastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    // The data folder is made by the first save: before it, there is no saved game.
    if (missing && location.create) return outcome.Fail(FileOp::LoadOpen, ERROR_FILE_NOT_FOUND);
    return outcome.Fail(FileOp::LoadFolder, missing ? ERROR_PATH_NOT_FOUND : error);
  }
  if (!IsFolder(attributes)) return outcome.Fail(FileOp::LoadFolder, ERROR_DIRECTORY, "the save folder is a file");

  const std::wstring target = Join(folder, files::Widen(kSaveFileName));
  const std::uint32_t kind = files.Attributes(target);
  if (kind == kNoAttributes) return outcome.Fail(FileOp::LoadOpen, files.LastError());
  if ((kind & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return outcome.Fail(FileOp::LoadOpen, ERROR_ACCESS_DENIED, "korvane.sav is a symbolic link");
  }
  if ((kind & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return outcome.Fail(FileOp::LoadOpen, ERROR_ACCESS_DENIED, "korvane.sav is a directory");
  }
  // Others may go on reading, writing or replacing it meanwhile; a read-only file opens too.
  Handle file(files, files.Open(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
  if (file.get() == nullptr) return outcome.Fail(FileOp::LoadOpen, files.LastError());

  // Read into a buffer of our own: a failed load leaves the caller's bytes as they were.
  std::vector<std::uint8_t> read(kSaveFileSize, 0);
  std::size_t done = 0;
  while (done < kSaveFileSize) {
    std::uint32_t got = 0;
    if (!files.Read(file.get(), read.data() + done, static_cast<std::uint32_t>(kSaveFileSize - done), got)) {
      return outcome.Fail(FileOp::LoadRead, files.LastError());
    }
    if (got == 0) break;  // a short file: the rest reads as 0
    done += std::min<std::size_t>(got, kSaveFileSize - done);
  }
  read.resize(done);
  if (!file.Close()) return outcome.Fail(FileOp::LoadRead, files.LastError());
  bytes = std::move(read);
  return outcome.Success();
}

}  // namespace korvane::save
