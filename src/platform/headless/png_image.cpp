// PNG files through libpng's simplified interface.
#include "platform/headless/png_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvane::platform {

// Moves pictures between memory and PNG files: a frame goes out as indices with its 256-entry
// palette or as an RGBA icon, an RgbImage goes out as plain RGB, and a PNG comes in as packed RGB.
// FrameToRgb turns a frame into the same layout that ReadPngRgb fills. Each libpng call works on a
// png_image that has been zeroed and given its version first. A failure returns false with the
// reason in error, and a success leaves error untouched.
bool WriteIndexedPng(const std::string& path, const IndexedFrame& frame, std::string& error) {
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
  // Through a stream of our own: libpng's own file writer removes the path when a write
  // fails, and the path may be anything the user named.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  const bool written = png_image_write_to_stdio(&image, file, 0, frame.indices.data(), kScreenWidth, colormap) != 0;
  if (!written) error = image.message;
  png_image_free(&image);
  // Buffered bytes may fail to reach the file only at the flush or the close, so both results
  // count. The first failure supplies the message, and the file is closed in either case.
  const bool flushed = std::fflush(file) == 0;
  if (written && !flushed) error = std::strerror(errno);
  const bool closed = std::fclose(file) == 0;
  if (written && flushed && !closed) error = std::strerror(errno);
  return written && flushed && closed;
}

bool ReadPngRgb(const std::string& path, RgbImage& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    error = image.message;
    return false;
  }
  // The format must be set before PNG_IMAGE_SIZE, which depends on it: 640x480 in RGB takes 640 *
  // 480 * 3 = 921600 bytes.
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // The zero fill matters for files with transparency: with no background given, libpng composes
  // onto what the buffer holds, here black. If the read then fails, out keeps its new size.
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool WriteRgbPng(const std::string& path, const RgbImage& rgb, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgb.width);
  image.height = static_cast<png_uint_32>(rgb.height);
  image.format = PNG_FORMAT_RGB;
  // A stride of 0 tells libpng that the rows follow each other without padding.
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.rgb.data(), 0, nullptr) == 0) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool WriteIconPng(const std::string& path, const IndexedFrame& frame, int size, std::string& error) {
  if (size < 1) {
    error = "an icon needs at least one pixel";
    return false;
  }
  // The side of the square the frame holds: 480 stays 480, 512 gives 256 and 513 gives 257.
  const int drawn = size <= kScreenHeight ? size : (size + 1) / 2;
  // The largest size accepted is twice the screen height: 960 gives 480, while 961 gives 481 and
  // is refused.
  if (drawn > kScreenHeight) {
    error = "the icon is too large to draw";
    return false;
  }
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Division rounds down, so the source stays inside the drawn square: at size 512, x = 510
      // and x = 511 both read column 255.
      const int fromX = x * drawn / size, fromY = y * drawn / size;
      std::uint8_t index = frame.indices[static_cast<std::size_t>(fromY * kScreenWidth + fromX)];
      const Rgb& c = frame.colours[index];
      std::size_t at = static_cast<std::size_t>(y * size + x) * 4;
      rgba[at] = c.r;
      rgba[at + 1] = c.g;
      rgba[at + 2] = c.b;
      // The test is on the index, not the colour, so a black pixel from another palette entry
      // stays opaque.
      rgba[at + 3] = index == 0 ? 0 : 255;
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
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
