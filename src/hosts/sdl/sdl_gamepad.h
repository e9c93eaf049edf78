// A gamepad's buttons and left stick as the game's own key strings, so they become commands
// through the same table as keys and obey the same flush-then-wait rule:
//   d-pad Left/Right, left stick left/right   Left, Right (move)
//   d-pad Down, A                              Down (step down, land)
//   d-pad Up, B                                Up (cycle)
//   Y                                          h (refill)
//   left / right shoulder                      F1, F2 (the board's look)
//   Back + A, Back + B, Back + Start           s (save), l (load), Esc (quit)
//   any other button, or Back alone            Enter: ends the title, does nothing in play
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace korvane::platform {

// One pad's state: whether Back is held (and was used in a combination), where the stick is.
class GamepadKeys {
 public:
  // The stick counts as pushed beyond this, and as back in the middle below kStickRelease.
  static constexpr int kStickPush = 16000;
  static constexpr int kStickRelease = 8000;

  std::optional<std::string> Press(SDL_GameControllerButton button);
  std::optional<std::string> Release(SDL_GameControllerButton button);
  // A move of the left stick gives a key once each time it is pushed over to one side.
  std::optional<std::string> Axis(SDL_GameControllerAxis axis, int value);

 private:
  bool backHeld_ = false;
  bool backUsed_ = false;
  int stick_ = 0;  // -1 left, 0 middle, +1 right
};

}  // namespace korvane::platform
