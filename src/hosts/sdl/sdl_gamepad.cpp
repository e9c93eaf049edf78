// Gamepad buttons and axes by SDL's names.
#include "hosts/sdl/sdl_gamepad.h"

namespace korvane::hosts::sdl {

std::string ButtonName(SDL_GameControllerButton button) {
  const char* name = SDL_GameControllerGetStringForButton(button);
  // SDL gives null for a button it has no name for, and a std::string must not be built from null.
  return name != nullptr ? std::string(name) : std::string();
}

std::string AxisName(SDL_GameControllerAxis axis) {
  // The window host casts an event's raw axis number to the enum unchecked, so one out of range
  // becomes the empty name here.
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return {};
  const char* name = SDL_GameControllerGetStringForAxis(axis);
  return name != nullptr ? std::string(name) : std::string();
}

}  // namespace korvane::hosts::sdl
