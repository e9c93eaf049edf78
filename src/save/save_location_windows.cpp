// Choosing the folder of "korvane.sav" on Windows: --save-dir, else an existing korvane.sav in
// the current folder, else %APPDATA%\Korvane (made by the first save), else the current folder.
// The home folder's data folder is %APPDATA% here, so it keeps that source's name.
#include <windows.h>

#include <cwchar>

#include "files/windows_files.h"
#include "save/save_file.h"
#include "save/save_location.h"

namespace korvane::save {

namespace {

// "C:\..." or "\\server\share\...": the only folders worth taking from the environment.
bool IsAbsolute(const char* value) {
  if (value == nullptr) return false;
  const std::string path = value;
  // The separator after the colon is required: "C:\x" passes, while "C:x" fails because Windows
  // resolves it against the current folder of drive C.
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
  return path.starts_with("\\\\");
}

std::string Join(std::string folder, const std::string& name) {
  // Trailing separators go, so "D:\games\\" and "korvane.sav" give "D:\games\korvane.sav". A
  // three-character drive root such as "C:\" keeps its own, since a bare "C:" would mean that
  // drive's current folder.
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
         !(folder.size() == 3 && folder[1] == ':')) {
    folder.pop_back();
  }
  if (folder.empty() || folder == ".") return name;
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + name;
}

bool IsAbsolutePath(const std::string& folder) {
  // Wider than IsAbsolute: "\saves" has no drive but is still rooted, so Shown must not hang it
  // below the current directory.
  return IsAbsolute(folder.c_str()) || folder.starts_with('\\') || folder.starts_with('/');
}

std::string Shown(const std::string& folder, const std::string& currentDirectory) {
  if (IsAbsolutePath(folder) || currentDirectory.empty()) return folder;
  if (folder == ".") return currentDirectory;
  return Join(currentDirectory, folder);
}

}  // namespace

std::string SaveLocation::FilePath() const {
  // This path is for messages only; saving and loading open the file through directory, which may
  // be relative.
  std::string folder = shownDirectory.empty() ? directory : shownDirectory;
  return folder == "." ? std::string(kSaveFileName) : Join(folder, kSaveFileName);
}

// On Windows `home` carries %APPDATA%, and XDG_DATA_HOME means nothing.
SaveLocation ResolveSaveLocation(const SaveLocationInputs& in) {
  // Leaves directory at "." and create at false, their defaults, so a save here never makes a
  // folder.
  auto here = [&](SaveLocationSource source) {
    SaveLocation current;
    current.source = source;
    current.shownDirectory = Shown(".", in.currentDirectory);
    return current;
  };
  SaveLocation location;
  if (in.saveDir) {
    location.directory = *in.saveDir;
    location.source = SaveLocationSource::SaveDirOption;
    location.create = false;
    location.shownDirectory = Shown(*in.saveDir, in.currentDirectory);
    return location;
  }
  if (in.legacyFileExists) return here(SaveLocationSource::CurrentDirectory);
  // Also turns away a null home, which Join below could not take as a string.
  if (!IsAbsolute(in.home)) return here(SaveLocationSource::NoHome);
  location.directory = Join(in.home, "Korvane");
  location.source = SaveLocationSource::HomeDataFolder;
  // With this set, WriteSaveFile makes a missing folder and ReadSaveFile reports one as "File not
  // found" rather than "Path not found".
  location.create = true;
  location.shownDirectory = location.directory;
  return location;
}

SaveLocation FindSaveLocation(FileSystem& files, const std::optional<std::string>& saveDir) {
  SaveLocationInputs in;
  in.saveDir = saveDir;
  // Anything of that name counts, even a directory, which WriteSaveFile and ReadSaveFile then
  // refuse.
  in.legacyFileExists = files.Attributes(files::Widen(kSaveFileName)) != kNoAttributes;
  // Must outlive the ResolveSaveLocation call, because in.home points into it. When APPDATA is
  // unset it stays empty, which IsAbsolute rejects, and the choice falls to NoHome.
  std::string appData;
  if (const wchar_t* value = ::_wgetenv(L"APPDATA"); value != nullptr) appData = files::Narrow(value);
  in.home = appData.c_str();
  in.currentDirectory = files::Narrow(files.CurrentDirectory());
  return ResolveSaveLocation(in);
}

const char* DescribeSource(SaveLocationSource source) {
  switch (source) {
    case SaveLocationSource::SaveDirOption:
      return "--save-dir";
    case SaveLocationSource::CurrentDirectory:
      return "korvane.sav already in the current directory";
    // ResolveSaveLocation above never picks this source on Windows; the case keeps the switch
    // complete for the shared enum.
    case SaveLocationSource::XdgDataHome:
      return "XDG_DATA_HOME";
    case SaveLocationSource::HomeDataFolder:
      return "%APPDATA%";
    case SaveLocationSource::NoHome:
      return "the current directory (no %APPDATA%)";
  }
  return "";
}

std::string CheckSaveDir(FileSystem& files, const std::string& dir) {
  if (dir.empty()) return "an empty folder name";
  const std::uint32_t attributes = files.Attributes(files::Widen(dir));
  if (attributes == kNoAttributes) {
    // Read straight after the failed call, before another system call can replace the code.
    const std::uint32_t error = files.LastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return "No such file or directory";
    return files::WindowsErrorText(error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "Not a directory";
  return {};
}

}  // namespace korvane::save
