// A gamepad's buttons, sticks and triggers as the game's own key strings, through the player's
// bindings, so they become commands through the same table as keys and obey the same
// flush-then-wait rule. The default bindings:
//   d-pad Left/Right, left stick left/right   Left, Right (move)
//   d-pad Down, A                              Down (step down, land)
//   d-pad Up, B                                Up (cycle)
//   Y                                          h (refill)
//   left / right shoulder                      F1, F2 (the board's look)
//   Back + A, Back + B, Back + Start           s (save), l (load), Esc (quit)
//   any other button, or Back alone            Enter: ends the title, does nothing in play
// Back + Start always quits, whatever the bindings say.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>

#include "input/bindings.h"

namespace korvane::platform {

// The name of a button as bindings hold it: SDL's own ("a", "dpleft", "leftshoulder").
std::string ButtonName(SDL_GameControllerButton button);

// One pad's state: whether Back is held (and was used in a combination), where the sticks are.
class GamepadKeys {
 public:
  // A stick or trigger counts as pushed beyond this, and as back in the middle below
  // kStickRelease.
  static constexpr int kStickPush = 16000;
  static constexpr int kStickRelease = 8000;

  // Capture: the setup screen wants every Back combination as one, bound or not.
  enum class Combine { Bound, All };

  explicit GamepadKeys(Bindings bindings = Bindings::Defaults()) : bindings_(std::move(bindings)) {}

  // What was pressed, as a binding names it, before the bindings: "a", "back+a", "-leftx".
  std::optional<std::string> PressName(SDL_GameControllerButton button, Combine combine = Combine::Bound);
  std::optional<std::string> ReleaseName(SDL_GameControllerButton button);
  // A stick or trigger gives a name once each time it is pushed over to one side.
  std::optional<std::string> AxisName(SDL_GameControllerAxis axis, int value);

  // The same through the bindings: the key strings the game takes. An axis nothing binds
  // gives nothing, so a drifting stick never sends a key.
  std::optional<std::string> Press(SDL_GameControllerButton button);
  std::optional<std::string> Release(SDL_GameControllerButton button);
  std::optional<std::string> Axis(SDL_GameControllerAxis axis, int value);

 private:
  Bindings bindings_;
  bool backHeld_ = false;
  bool backUsed_ = false;
  std::array<int, SDL_CONTROLLER_AXIS_MAX> sides_{};  // -1 pushed down/left, 0 middle, +1 up/right
};

}  // namespace korvane::platform
