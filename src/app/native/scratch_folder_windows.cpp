// Replays' scratch folders on Windows: the lock is a file the replay keeps open without
// sharing, which nobody can delete while the replay runs and anybody can once it has died.
#include <windows.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/native/scratch_folder.h"
#include "files/windows_files.h"

namespace korvane::app {

namespace {

constexpr std::string_view kPrefix = "korvane-replay-";
constexpr const wchar_t* kLockName = L"\\.running";

std::wstring TemporaryFolder() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) return {};
  std::wstring folder(base, length);
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  RemoveAbandonedScratchFolders(files::Narrow(TemporaryFolder()));
  path_ = files::MakeTemporaryFolder(kPrefix);
  if (path_.empty()) return;
  HANDLE lock = ::CreateFileW((files::Widen(path_) + kLockName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (lock != INVALID_HANDLE_VALUE) lock_ = static_cast<int>(reinterpret_cast<intptr_t>(lock));
}

ScratchFolder::~ScratchFolder() {
  if (lock_ >= 0) ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(lock_)));
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(files::Widen(path_), error);
}

int RemoveAbandonedScratchFolders(const std::string& parent) {
  if (parent.empty()) return 0;
  const std::wstring folder = files::Widen(parent);
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((folder + L"\\" + files::Widen(kPrefix) + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      continue;
    }
    const std::wstring path = folder + L"\\" + found.cFileName;
    // Deleting the lock file fails while its replay holds it open; a folder without one is
    // an older korvane's or one just being made.
    if (!::DeleteFileW((path + kLockName).c_str())) continue;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (!error) ++removed;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return removed;
}

}  // namespace korvane::app
