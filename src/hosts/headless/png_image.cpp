// PNG files through libpng's simplified interface.
#include "hosts/headless/png_image.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/safe_file.h"

namespace korvane::hosts::headless {

using namespace platform;  // the screen, the clocks and the host contract of platform/

namespace {

constexpr const char* kCannotWrite = "cannot write";

// Encodes a described image in memory and writes it through the safe writer, so a screenshot
// replaces its file whole or not at all, and never through a symbolic link.
FileResult WritePng(const std::string& path, png_image& image, const void* buffer, png_int_32 stride,
                    const void* colormap) {
  // The first call only measures; each call frees the image's working state itself.
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, buffer, stride, colormap) == 0 || size == 0) {
    return FileResult::Failed(kCannotWrite, path, image.message);
  }
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, buffer, stride, colormap) == 0) {
    return FileResult::Failed(kCannotWrite, path, image.message);
  }
  files::SafeWrite how;
  how.message = kCannotWrite;
  how.durability = files::Durability::Unsynced;
  return files::WriteFileSafely(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), size), how);
}

}  // namespace

FileResult WriteIndexedPng(const std::string& path, const IndexedFrame& frame) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  std::array<std::uint8_t, 256 * 3> colormap{};
  WriteColourTableRgb(frame, colormap);
  return WritePng(path, image, frame.indices.data(), kScreenWidth, colormap.data());
}

FileResult WriteRgbPng(const std::string& path, const RgbImage& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgb.width);
  image.height = static_cast<png_uint_32>(rgb.height);
  image.format = PNG_FORMAT_RGB;
  return WritePng(path, image, rgb.rgb.data(), 0, nullptr);
}

FileResult WriteIconPng(const std::string& path, const IndexedFrame& frame, int size) {
  if (size < 1) return FileResult::Failed(kCannotWrite, path, "an icon needs at least one pixel");
  if (!IconSizeFits(size)) return FileResult::Failed(kCannotWrite, path, "the icon is too large to draw");
  const std::vector<std::uint8_t> rgba = IconRgba(frame, size);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  return WritePng(path, image, rgba.data(), 0, nullptr);
}

RgbImage FrameToRgb(const IndexedFrame& frame) {
  RgbImage image{kScreenWidth, kScreenHeight, std::vector<std::uint8_t>(frame.indices.size() * 3)};
  WriteRgb(frame, image.rgb);
  return image;
}

}  // namespace korvane::hosts::headless
