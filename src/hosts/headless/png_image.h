// Screenshots as 8-bit indexed PNG files, and reading PNGs back as RGB for comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_result.h"
#include "platform/frame.h"

namespace korvane::hosts::headless {

// Writes the frame as a 640x480 8-bit indexed PNG through the safe writer (files/safe_file.h):
// a failure leaves whatever the path was.
platform::FileResult WriteIndexedPng(const std::string& path, const platform::IndexedFrame& frame);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, row by row
};

// Reads any PNG as 8-bit RGB.
platform::FileResult ReadPngRgb(const std::string& path, RgbImage& image);

// Writes an RgbImage as an 8-bit RGB PNG.
platform::FileResult WriteRgbPng(const std::string& path, const RgbImage& image);

// Writes a size x size RGBA PNG of the icon drawn at the frame's top left, colour 0
// transparent (IconRgba: the frame holds a 512 px icon at half its size, and each of its
// pixels becomes 2x2).
platform::FileResult WriteIconPng(const std::string& path, const platform::IndexedFrame& frame, int size);

// The frame's colours as an RgbImage.
RgbImage FrameToRgb(const platform::IndexedFrame& frame);

}  // namespace korvane::hosts::headless
