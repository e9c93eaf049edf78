// Choosing the folder of "korvane.sav".
#include "save/save_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "save/save_file.h"

namespace korvane::save {

namespace {

// An environment value worth using: set, not empty, absolute.
std::optional<std::string> AbsoluteOrNothing(const char* value) {
  // An empty value has its terminator at index 0, so the one comparison rejects both empty and
  // relative values.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

// Trailing slashes go first but a lone root stays, so "/data//" and "x" give "/data/x", while "/"
// and "x" give "/x".
std::string Join(std::string folder, const std::string& name) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder == ".") return name;
  if (folder.back() != '/') folder += '/';
  return folder + name;
}

// The folder as a message shows it: relative ones hung below the current directory.
std::string Shown(const std::string& folder, const std::string& currentDirectory) {
  if (folder.starts_with('/') || currentDirectory.empty()) return folder;
  // Handled before Join, which would leave a "/." in the middle of the shown path.
  if (folder == ".") return currentDirectory;
  return Join(currentDirectory, folder);
}

}  // namespace

std::string SaveLocation::FilePath() const {
  std::string folder = shownDirectory.empty() ? directory : shownDirectory;
  return folder == "." ? std::string(kSaveFileName) : Join(folder, kSaveFileName);
}

// Decides from the inputs alone, without touching the disk or the environment. The first match
// wins: the option, a save in the current directory, XDG_DATA_HOME, the home folder, then the
// current directory again.
SaveLocation ResolveSaveLocation(const SaveLocationInputs& in) {
  auto here = [&](SaveLocationSource source) {
    SaveLocation current;  // the current directory, never made
    current.source = source;
    current.shownDirectory = Shown(".", in.currentDirectory);
    return current;
  };
  SaveLocation location;
  if (in.saveDir) {
    location.directory = *in.saveDir;
    location.source = SaveLocationSource::SaveDirOption;
    location.create = false;  // checked at start-up, see CheckSaveDir
    location.shownDirectory = Shown(*in.saveDir, in.currentDirectory);
    return location;
  }
  if (in.legacyFileExists) return here(SaveLocationSource::CurrentDirectory);
  // A relative XDG_DATA_HOME counts as unset and falls through to the home folder; "/x" gives
  // "/x/korvane".
  if (std::optional<std::string> xdg = AbsoluteOrNothing(in.xdgDataHome)) {
    location.directory = Join(*xdg, "korvane");
    location.source = SaveLocationSource::XdgDataHome;
  } else if (std::optional<std::string> home = AbsoluteOrNothing(in.home)) {
    location.directory = Join(*home, ".local/share/korvane");
    location.source = SaveLocationSource::HomeDataFolder;
  } else {
    return here(SaveLocationSource::NoHome);
  }
  // Only the two data folders reach this line, so they alone may be made by a save.
  location.create = true;
  location.shownDirectory = location.directory;
  return location;
}

SaveLocation FindSaveLocation(FileSystem& files, const std::optional<std::string>& saveDir) {
  SaveLocationInputs in;
  in.saveDir = saveDir;
  struct stat info {};
  // Without following links, any entry of this name counts, even a dangling link, and st_uid is
  // then the link's own owner.
  in.legacyFileExists = files.FstatAt(AT_FDCWD, kSaveFileName, &info, AT_SYMLINK_NOFOLLOW) == 0;
  // Another user's korvane.sav in a current directory others can write in (a shared
  // temporary folder) is not the player's old save but one planted for them.
  struct stat here {};
  // The player's own file is kept whatever the folder's mode. Someone else's is kept in a 0755
  // folder but ignored in a 1777 one, and also when the folder's mode can't be read.
  if (in.legacyFileExists && info.st_uid != ::geteuid() &&
      (files.FstatAt(AT_FDCWD, ".", &here, 0) != 0 || (here.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
    in.legacyFileExists = false;
  }
  in.xdgDataHome = std::getenv("XDG_DATA_HOME");
  in.home = std::getenv("HOME");
  // Declared at this level because in.home may point into it until ResolveSaveLocation has
  // returned.
  std::string accountHome;
  // A relative HOME is no home (it would follow the current directory): as unset.
  if (in.home == nullptr || in.home[0] != '/') {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A zero return with a null result means the user has no account entry, so both are tested. On
    // failure in.home stays as it was, and AbsoluteOrNothing turns it down later.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
      // pw_dir points into the buffer, which ends with this block, hence the copy.
      accountHome = found->pw_dir;
      in.home = accountHome.c_str();
    }
  }
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) != nullptr) in.currentDirectory = cwd.data();
  return ResolveSaveLocation(in);
}

const char* DescribeSource(SaveLocationSource source) {
  switch (source) {
    case SaveLocationSource::SaveDirOption:
      return "--save-dir";
    case SaveLocationSource::CurrentDirectory:
      return "korvane.sav already in the current directory";
    case SaveLocationSource::XdgDataHome:
      return "XDG_DATA_HOME";
    case SaveLocationSource::HomeDataFolder:
      return "the data folder";
    case SaveLocationSource::NoHome:
      return "the current directory (no home folder)";
  }
  return "";
}

std::string CheckSaveDir(FileSystem& files, const std::string& dir) {
  if (dir.empty()) return "an empty folder name";
  int fd = files.OpenAt(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0 && errno == EACCES) fd = files.OpenAt(AT_FDCWD, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);  // as std::generic_category() words it, natively
  files.Close(fd);
  return {};
}

}  // namespace korvane::save
