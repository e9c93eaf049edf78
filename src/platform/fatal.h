// A failure the game cannot survive: its message is shown on the text screen, then
// "Hit any key to return to system", and the program exits with code 1.
#pragma once

#include <stdexcept>
#include <string>

namespace korvane::platform {

struct FatalError : std::runtime_error {
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace korvane::platform
