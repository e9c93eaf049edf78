// Screenshots as 8-bit indexed PNG files, and reading PNGs back as RGB for comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"

namespace korvane::platform {

// Writes the frame as a 640x480 8-bit indexed PNG; on failure returns false with a reason.
bool WriteIndexedPng(const std::string& path, const IndexedFrame& frame, std::string& error);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, row by row
};

// Reads any PNG as 8-bit RGB; on failure returns false with a reason.
bool ReadPngRgb(const std::string& path, RgbImage& image, std::string& error);

// Writes an RgbImage as an 8-bit RGB PNG; on failure returns false with a reason.
bool WriteRgbPng(const std::string& path, const RgbImage& image, std::string& error);

// Writes a size x size RGBA PNG of the icon drawn at the frame's top left, colour 0
// transparent. An icon that fits on the screen is that square, pixel for pixel. A larger one
// (512 px) cannot be drawn there: the frame holds it at half its size, rounded up (see
// DrawGemIcon), and each pixel is scaled up, nearest neighbour, 2x2 for 512.
bool WriteIconPng(const std::string& path, const IndexedFrame& frame, int size, std::string& error);

// The frame's colours as an RgbImage.
RgbImage FrameToRgb(const IndexedFrame& frame);

}  // namespace korvane::platform
