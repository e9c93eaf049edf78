// The key queue.
#include "input/key_queue.h"

#include <utility>

namespace korvane::input {

// Keys leave in arrival order, and a sixteenth key is refused while the fifteen already waiting
// stay untouched.
bool KeyQueue::Push(std::string key) {
  if (keys_.size() >= kSize) return false;
  keys_.push_back(std::move(key));
  return true;
}

std::string KeyQueue::Pop() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace korvane::input
