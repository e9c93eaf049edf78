// Where "korvane.sav" lives. One rule, first match wins:
//   1. --save-dir DIR, when given;
//   2. the current directory, when a "korvane.sav" already exists there (old saves and old
//      habits keep working), unless it is another user's in a folder others can write in;
//   3. $XDG_DATA_HOME/korvane when XDG_DATA_HOME is set to an absolute path, else
//      $HOME/.local/share/korvane; this folder (and any missing parent) is made with mode 0700
//      by the first save, never by a load;
//   4. the current directory, when there is no usable home folder either.
#pragma once

#include <optional>
#include <string>

#include "save/file_system.h"

namespace korvane::save {

enum class SaveLocationSource {
  SaveDirOption,     // --save-dir
  CurrentDirectory,  // an existing korvane.sav in the current directory
  XdgDataHome,       // $XDG_DATA_HOME/korvane
  HomeDataFolder,    // $HOME/.local/share/korvane
  NoHome,            // nothing else to go by: the current directory
};

struct SaveLocation {
  std::string directory = ".";  // the folder opened for every save and load
  SaveLocationSource source = SaveLocationSource::CurrentDirectory;
  bool create = false;               // the first save makes the folder (0700, parents as needed)
  std::string shownDirectory = ".";  // the folder as messages show it: absolute where known
  // The file's full path for messages, e.g. "/home/ana/.local/share/korvane/korvane.sav".
  std::string FilePath() const;
};

// What the rule looks at; the front end gathers it once at start-up.
struct SaveLocationInputs {
  std::optional<std::string> saveDir;  // --save-dir, when given
  bool legacyFileExists = false;       // "korvane.sav" exists in the current directory (any kind)
  const char* xdgDataHome = nullptr;   // getenv("XDG_DATA_HOME")
  const char* home = nullptr;          // getenv("HOME"), or the account's home folder
  std::string currentDirectory;        // absolute, for messages; empty when unknown
};

// The rule above, and nothing else: no file is looked at. Relative or empty XDG_DATA_HOME
// and HOME are ignored, as the base-directory convention asks.
SaveLocation ResolveSaveLocation(const SaveLocationInputs& inputs);

// The rule applied to this process: its environment, its current directory and (when HOME is
// unset, empty or relative) its account's home folder.
SaveLocation FindSaveLocation(FileSystem& files, const std::optional<std::string>& saveDir);

// How the location was chosen, for --help: "--save-dir", "korvane.sav already in the current
// directory", "XDG_DATA_HOME", "the data folder", "the current directory (no home folder)".
const char* DescribeSource(SaveLocationSource source);

// The start-up check of --save-dir DIR: empty when DIR is a folder the game can open, else
// the reason it cannot ("No such file or directory", "Not a directory", ...). A folder that
// does not exist is refused rather than made, so a mistyped option never scatters folders.
std::string CheckSaveDir(FileSystem& files, const std::string& dir);

}  // namespace korvane::save
