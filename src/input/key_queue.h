// The keys a host has taken but the game has not yet read: as the PC's keyboard buffer, 15 of
// them, further keys dropped, all thrown away when the key loop flushes.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace korvane::input {

class KeyQueue {
 public:
  static constexpr std::size_t kSize = 15;

  // A host calls this for each key as it arrives; false when the queue was full and the key is dropped.
  bool Push(std::string key);
  // The keyboard poll: the oldest key, taken out, or "" when none waits.
  std::string Pop();
  // The key loop's flush: every key typed so far is thrown away.
  void Flush() { keys_.clear(); }
  bool Empty() const { return keys_.empty(); }
  std::size_t Size() const { return keys_.size(); }

 private:
  std::deque<std::string> keys_;
};

}  // namespace korvane::input
