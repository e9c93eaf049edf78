// Reading PNG files back, for the tests and the end-to-end tools. Kept apart from the writer
// so that a program that only writes pictures links none of libpng's reading code: the
// Windows exe, which carries libpng inside it, ships no PNG reader at all.
#include <png.h>

#include <cstring>

#include "hosts/headless/png_image.h"

namespace korvane::hosts::headless {

using platform::FileResult;

namespace {

constexpr const char* kCannotRead = "cannot read";

}  // namespace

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

}  // namespace korvane::hosts::headless
