// Golden images: pictures of palette indices compared pixel for pixel with 8-bit indexed PNG
// files under tests/data. UPDATE_GOLDENS=1 rewrites a golden from what the test drew; a
// mismatch leaves the actual picture and a diff (white where pixels differ) in the current
// directory and names the regions that differ.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/screen.h"

namespace korvane::testing {

// Palette indices row by row, and the colours they show in (for a person looking at the file:
// the comparison is of indices, so two indices of one colour still count as different).
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  std::array<platform::Rgb, 256> colours{};

  IndexedImage() = default;
  IndexedImage(int w, int h, std::uint8_t fill = 0)
      : width(w), height(h), indices(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
  std::uint8_t& At(int x, int y) {
    return indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  std::uint8_t At(int x, int y) const {
    return indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// The rectangle of the graphics screen at (x, y), w by h, in the colours of its palette.
inline IndexedImage CropScreen(const platform::Screen& screen, int x, int y, int w, int h) {
  IndexedImage image(w, h);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      image.At(col, row) =
          screen.pixels[static_cast<std::size_t>(y + row) * platform::kScreenWidth + static_cast<std::size_t>(x + col)];
    }
  }
  for (std::size_t k = 0; k < 256; ++k) {
    image.colours[k] = {platform::DacTo8(screen.dac[3 * k]), platform::DacTo8(screen.dac[3 * k + 1]),
                        platform::DacTo8(screen.dac[3 * k + 2])};
  }
  return image;
}

// Copies a picture into another with its top-left corner at (x, y), colours included.
inline void Paste(IndexedImage& into, const IndexedImage& from, int x, int y) {
  for (int row = 0; row < from.height; ++row) {
    for (int col = 0; col < from.width; ++col) into.At(x + col, y + row) = from.At(col, row);
  }
  into.colours = from.colours;
}

inline bool WriteIndexedPng(const std::filesystem::path& path, const IndexedImage& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  png.colormap_entries = 256;
  std::array<std::uint8_t, 256 * 3> colormap{};
  for (std::size_t k = 0; k < 256; ++k) {
    colormap[3 * k] = image.colours[k].r;
    colormap[3 * k + 1] = image.colours[k].g;
    colormap[3 * k + 2] = image.colours[k].b;
  }
  if (png_image_write_to_file(&png, path.string().c_str(), 0, image.indices.data(), image.width, colormap.data()) ==
      0) {
    error = png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

// Reads an indexed PNG back as its indices; anything but an 8-bit palette image is refused,
// since reading any other kind would turn colours into indices of libpng's choosing.
inline bool ReadIndexedPng(const std::filesystem::path& path, IndexedImage& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.string().c_str()) == 0) {
    error = png.message;
    return false;
  }
  if ((png.format & PNG_FORMAT_FLAG_COLORMAP) == 0 || png.colormap_entries != 256) {
    error = "not an 8-bit indexed PNG of 256 colours";
    png_image_free(&png);
    return false;
  }
  png.format = PNG_FORMAT_RGB_COLORMAP;
  image = IndexedImage(static_cast<int>(png.width), static_cast<int>(png.height));
  std::array<std::uint8_t, 256 * 3> colormap{};
  if (png_image_finish_read(&png, nullptr, image.indices.data(), 0, colormap.data()) == 0) {
    error = png.message;
    png_image_free(&png);
    return false;
  }
  for (std::size_t k = 0; k < 256; ++k) image.colours[k] = {colormap[3 * k], colormap[3 * k + 1], colormap[3 * k + 2]};
  return true;
}

// A named part of a golden, so a failure says which case of a sheet of cases differs.
struct GoldenRegion {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;
};

// Compares a picture with tests/data/NAME index for index (see the top of this file).
inline void ExpectMatchesGolden(const IndexedImage& actual, const std::string& name,
                                const std::vector<GoldenRegion>& regions = {}) {
  const std::filesystem::path golden = std::filesystem::path(KORVANE_TEST_DATA) / name;
  std::string error;
  if (const char* update = std::getenv("UPDATE_GOLDENS"); update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(WriteIndexedPng(golden, actual, error)) << golden << ": " << error;
    return;
  }
  IndexedImage want;
  ASSERT_TRUE(ReadIndexedPng(golden, want, error)) << golden << ": " << error << " (UPDATE_GOLDENS=1 writes it)";
  ASSERT_EQ(actual.width, want.width) << golden;
  ASSERT_EQ(actual.height, want.height) << golden;
  if (actual.indices == want.indices) return;

  IndexedImage diff(actual.width, actual.height);
  diff.colours[1] = {255, 255, 255};
  std::size_t differing = 0;
  std::string first;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      if (actual.At(x, y) == want.At(x, y)) continue;
      diff.At(x, y) = 1;
      if (differing++ == 0) {
        first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): colour " +
                std::to_string(actual.At(x, y)) + " where the golden has " + std::to_string(want.At(x, y));
      }
    }
  }
  std::string where;
  for (const GoldenRegion& region : regions) {
    bool differs = false;
    for (int y = region.y; y < region.y + region.h && !differs; ++y) {
      for (int x = region.x; x < region.x + region.w && !differs; ++x) differs = diff.At(x, y) != 0;
    }
    if (differs) where += "\n  differs: " + region.name;
  }
  const std::filesystem::path kept = std::filesystem::current_path() / (name + ".actual.png");
  WriteIndexedPng(kept, actual, error);
  WriteIndexedPng(std::filesystem::current_path() / (name + ".diff.png"), diff, error);
  ADD_FAILURE() << differing << " pixels differ from " << golden << ", " << first << "; see " << kept << where;
}

}  // namespace korvane::testing
