// PNG files through libpng's simplified interface.
#include "hosts/headless/png_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvane::platform {

namespace {

constexpr const char* kCannotWrite = "cannot write";
constexpr const char* kCannotRead = "cannot read";

// Writes a described image through a stream of our own: libpng's own file writer removes the
// path when a write fails, and the path may be anything the user named.
FileResult WritePng(const std::string& path, png_image& image, const void* buffer, png_int_32 stride,
                    const void* colormap) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return FileResult::Failed(kCannotWrite, path, errno);
  errno = 0;  // from here a failure's errno is the stream's
  const bool written = png_image_write_to_stdio(&image, file, 0, buffer, stride, colormap) != 0;
  const std::string libraryMessage = image.message;
  png_image_free(&image);
  const int flushed = std::fflush(file) == 0 ? 0 : errno;
  const int closed = std::fclose(file) == 0 ? 0 : errno;
  if (!written) return FileResult::Failed(kCannotWrite, path, errno != 0 ? std::strerror(errno) : libraryMessage);
  if (flushed != 0 || closed != 0) return FileResult::Failed(kCannotWrite, path, flushed != 0 ? flushed : closed);
  return {};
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
  std::uint8_t colormap[256 * 3];
  for (std::size_t k = 0; k < 256; ++k) {
    colormap[3 * k] = frame.colours[k].r;
    colormap[3 * k + 1] = frame.colours[k].g;
    colormap[3 * k + 2] = frame.colours[k].b;
  }
  return WritePng(path, image, frame.indices.data(), kScreenWidth, colormap);
}

FileResult ReadPngRgb(const std::string& path, RgbImage& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    return FileResult::Failed(kCannotRead, path, image.message);
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
    FileResult failed = FileResult::Failed(kCannotRead, path, image.message);
    png_image_free(&image);
    return failed;
  }
  return {};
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
  const int drawn = size <= kScreenHeight ? size : (size + 1) / 2;
  if (drawn > kScreenHeight) return FileResult::Failed(kCannotWrite, path, "the icon is too large to draw");
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int fromX = x * drawn / size, fromY = y * drawn / size;
      std::uint8_t index = frame.indices[static_cast<std::size_t>(fromY * kScreenWidth + fromX)];
      const Rgb& c = frame.colours[index];
      std::size_t at = static_cast<std::size_t>(y * size + x) * 4;
      rgba[at] = c.r;
      rgba[at + 1] = c.g;
      rgba[at + 2] = c.b;
      rgba[at + 3] = index == 0 ? 0 : 255;
    }
  }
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
  for (std::size_t i = 0; i < frame.indices.size(); ++i) {
    const Rgb& c = frame.colours[frame.indices[i]];
    image.rgb[3 * i] = c.r;
    image.rgb[3 * i + 1] = c.g;
    image.rgb[3 * i + 2] = c.b;
  }
  return image;
}

}  // namespace korvane::platform
