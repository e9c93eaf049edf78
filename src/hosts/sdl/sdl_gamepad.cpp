// Gamepad buttons to key strings.
#include "hosts/sdl/sdl_gamepad.h"

#include "input/keys.h"

namespace korvane::platform {

std::string ButtonName(SDL_GameControllerButton button) {
  const char* name = SDL_GameControllerGetStringForButton(button);
  return name != nullptr ? std::string(name) : std::string();
}

std::optional<std::string> GamepadKeys::PressName(SDL_GameControllerButton button, Combine combine) {
  if (button == SDL_CONTROLLER_BUTTON_BACK) {
    backHeld_ = true;
    backUsed_ = false;
    return std::nullopt;  // Back alone gives its name on release, so Back + A gives only one
  }
  const std::string name = ButtonName(button);
  if (name.empty()) return std::nullopt;
  if (backHeld_) {
    const std::string combined = "back+" + name;
    if (combine == Combine::All || bindings_.CommandOfButton(combined)) {
      backUsed_ = true;
      return combined;
    }
  }
  return name;
}

std::optional<std::string> GamepadKeys::ReleaseName(SDL_GameControllerButton button) {
  if (button != SDL_CONTROLLER_BUTTON_BACK || !backHeld_) return std::nullopt;
  backHeld_ = false;
  if (backUsed_) return std::nullopt;
  return std::string("back");
}

std::optional<std::string> GamepadKeys::AxisName(SDL_GameControllerAxis axis, int value) {
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return std::nullopt;
  const char* name = SDL_GameControllerGetStringForAxis(axis);
  if (name == nullptr) return std::nullopt;
  int& side = sides_[static_cast<std::size_t>(axis)];
  if (value <= -kStickPush && side != -1) {
    side = -1;
    return std::string("-").append(name);  // not "-" + ...: g++ 12 warns of an overlap there is not
  }
  if (value >= kStickPush && side != 1) {
    side = 1;
    return std::string("+").append(name);
  }
  if (value > -kStickRelease && value < kStickRelease) side = 0;
  return std::nullopt;
}

std::optional<std::string> GamepadKeys::Press(SDL_GameControllerButton button) {
  std::optional<std::string> name = PressName(button);
  if (!name) return std::nullopt;
  return bindings_.TranslateButton(*name);
}

std::optional<std::string> GamepadKeys::Release(SDL_GameControllerButton button) {
  std::optional<std::string> name = ReleaseName(button);
  if (!name) return std::nullopt;
  return bindings_.TranslateButton(*name);
}

std::optional<std::string> GamepadKeys::Axis(SDL_GameControllerAxis axis, int value) {
  std::optional<std::string> name = AxisName(axis, value);
  if (!name || !bindings_.CommandOfButton(*name)) return std::nullopt;
  return bindings_.TranslateButton(*name);
}

}  // namespace korvane::platform
