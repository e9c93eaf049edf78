// Gamepad buttons to key strings.
#include "hosts/sdl/sdl_gamepad.h"

#include "platform/keys.h"

namespace korvane::platform {

std::optional<std::string> GamepadKeys::Press(SDL_GameControllerButton button) {
  if (button == SDL_CONTROLLER_BUTTON_BACK) {
    backHeld_ = true;
    backUsed_ = false;
    return std::nullopt;  // Back alone gives its key on release, so Back + A gives only "s"
  }
  if (backHeld_) {
    switch (button) {
      case SDL_CONTROLLER_BUTTON_A:
        backUsed_ = true;
        return std::string("s");
      case SDL_CONTROLLER_BUTTON_B:
        backUsed_ = true;
        return std::string("l");
      case SDL_CONTROLLER_BUTTON_START:
        backUsed_ = true;
        return kKeyEscape;
      default:
        break;
    }
  }
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return kKeyLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return kKeyRight;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
    case SDL_CONTROLLER_BUTTON_A:
      return kKeyDown;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
    case SDL_CONTROLLER_BUTTON_B:
      return kKeyUp;
    case SDL_CONTROLLER_BUTTON_Y:
      return std::string("h");
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return kKeyF1;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return kKeyF2;
    default:
      return kKeyEnter;
  }
}

std::optional<std::string> GamepadKeys::Release(SDL_GameControllerButton button) {
  if (button != SDL_CONTROLLER_BUTTON_BACK || !backHeld_) return std::nullopt;
  backHeld_ = false;
  if (backUsed_) return std::nullopt;
  return kKeyEnter;
}

std::optional<std::string> GamepadKeys::Axis(SDL_GameControllerAxis axis, int value) {
  if (axis != SDL_CONTROLLER_AXIS_LEFTX) return std::nullopt;
  if (value <= -kStickPush && stick_ != -1) {
    stick_ = -1;
    return kKeyLeft;
  }
  if (value >= kStickPush && stick_ != 1) {
    stick_ = 1;
    return kKeyRight;
  }
  if (value > -kStickRelease && value < kStickRelease) stick_ = 0;
  return std::nullopt;
}

}  // namespace korvane::platform
