// Where the 640x480 picture goes in a window, and how its pixels get there: the whole-multiple
// scale, the black bars around it, and the colour-table lookup straight into 32-bit rows.
#pragma once

#include <cstdint>

#include "platform/screen.h"

namespace korvane::hosts::sdl {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// Where the 640x480 frame goes in an output of the given pixel size: the largest whole
// multiple that fits, centred on black bars; an output smaller than 640x480 gets the frame
// shrunk to fit with its shape kept.
Rect ScaledFrameRect(int outputWidth, int outputHeight);

// The largest whole multiple of 640x480 that fits in the usable desktop area, at least 1.
int WindowScaleFor(int usableWidth, int usableHeight);

// True when the rectangle covers the whole output, so no black bar needs drawing.
bool CoversOutput(const Rect& target, int outputWidth, int outputHeight);

// Writes the 640x480 indices, each looked up in the 256-entry table of 32-bit pixels, into
// the target rectangle of a 32-bit buffer whose rows are pitch bytes apart: every pixel
// repeated to a square when the target is a whole multiple, else the nearest source pixel.
void WriteScaledFrame(const std::uint8_t* indices, const std::uint32_t* table, const Rect& target, void* pixels,
                      int pitch);

// The target's whole multiple of 640x480, or 0 when it is not one (a window smaller than 1x).
int WholeScale(const Rect& target);

// Where a part of the 640x480 picture lands in the target: the part scaled by the whole
// multiple; the whole target when it is not one.
Rect ScaledPart(const Rect& target, const platform::ScreenRect& part);

// WriteScaledFrame of one part of the picture: only the output pixels ScaledPart covers are
// written, with the values the whole frame's write gives them. A target that is no whole
// multiple is written whole.
void WriteScaledPart(const std::uint8_t* indices, const std::uint32_t* table, const Rect& target,
                     const platform::ScreenRect& part, void* pixels, int pitch);

}  // namespace korvane::hosts::sdl
