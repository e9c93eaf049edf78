// A folder of a replay's own for its saves, so a replay never touches the player's save.
#pragma once

#include <string>

namespace korvane::app {

// Made in the system's temporary folder as "korvane-replay-XXXXXX" and removed with
// everything in it when the replay ends. A replay that was killed cannot remove its own: the
// folder holds a lock file whose lock the replay keeps while it runs, and each new replay
// removes the player's folders whose lock is free.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Empty when no folder could be made.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;
};

// Removes the scratch folders of replays no longer running in `parent`: the player's own,
// named as above, with a free lock. Returns how many it removed.
int RemoveAbandonedScratchFolders(const std::string& parent);

}  // namespace korvane::app
