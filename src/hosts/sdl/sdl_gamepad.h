// A gamepad's buttons and axes by the names bindings hold them, SDL's own ("a", "dpleft",
// "leftshoulder"; "leftx", "righttrigger"). The window hands them to the input edge
// (input/edge.h), which applies the Back chords, the stick thresholds and the bindings. The
// default bindings:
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

#include <string>

namespace korvane::hosts::sdl {

// The name of a button, or "" for one SDL does not name.
std::string ButtonName(SDL_GameControllerButton button);
// The name of an axis, or "" for one SDL does not name.
std::string AxisName(SDL_GameControllerAxis axis);

}  // namespace korvane::hosts::sdl
