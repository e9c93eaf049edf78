// PNG files through libpng's simplified interface.
#include "hosts/headless/png_image.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/plain_file.h"

namespace korvane::platform {

namespace {

constexpr const char* kCannotWrite = "cannot write";

// Writes a described image through a stream of our own: libpng's own file writer removes the
// path when a write fails, and the path may be anything the user named.
FileResult WritePng(const std::string& path, png_image& image, const void* buffer, png_int_32 stride,
                    const void* colormap) {
  FileResult failure;
  std::FILE* file = OpenPlainFile(path, PlainFileUse::Write, kCannotWrite, failure);
  if (file == nullptr) return failure;
  errno = 0;  // from here a failure's errno is the stream's
  // The write frees the image's working state itself, success or not, so nothing here needs
  // png_image_free (which a libpng without its reader does not even have).
  const bool written = png_image_write_to_stdio(&image, file, 0, buffer, stride, colormap) != 0;
  const std::string libraryMessage = image.message;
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

}  // namespace korvane::platform
