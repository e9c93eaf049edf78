// Packs PNG images into one Windows icon file (.ico), each kept as a PNG entry, which every
// Windows since Vista reads at any size. Used at build time for the exe's icon.
//   icopack OUT.ico IN.png...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<unsigned char>& out, unsigned value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

// The width and height from a PNG's IHDR chunk; false when it is no PNG.
bool PngSize(const std::vector<unsigned char>& png, std::uint32_t& width, std::uint32_t& height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 24) return false;
  for (int i = 0; i < 8; ++i) {
    if (png[static_cast<std::size_t>(i)] != kSignature[i]) return false;
  }
  auto big = [&](std::size_t at) {
    return static_cast<std::uint32_t>(png[at]) << 24 | static_cast<std::uint32_t>(png[at + 1]) << 16 |
           static_cast<std::uint32_t>(png[at + 2]) << 8 | static_cast<std::uint32_t>(png[at + 3]);
  };
  width = big(16);
  height = big(20);
  return width >= 1 && width <= 256 && height >= 1 && height <= 256;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: icopack OUT.ico IN.png...\n");
    return 2;
  }
  std::vector<std::vector<unsigned char>> images;
  std::vector<unsigned char> header;
  const auto count = static_cast<unsigned>(argc - 2);
  Put16(header, 0);
  Put16(header, 1);  // an icon
  Put16(header, count);
  std::uint32_t offset = 6 + 16 * count;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<unsigned char> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::uint32_t width = 0, height = 0;
    if (!PngSize(png, width, height)) {
      std::fprintf(stderr, "icopack: %s is no PNG of at most 256x256\n", argv[i]);
      return 1;
    }
    header.push_back(static_cast<unsigned char>(width & 0xFF));  // 0 means 256
    header.push_back(static_cast<unsigned char>(height & 0xFF));
    header.push_back(0);  // no palette
    header.push_back(0);
    Put16(header, 1);   // planes
    Put16(header, 32);  // bits a pixel
    Put32(header, static_cast<std::uint32_t>(png.size()));
    Put32(header, offset);
    offset += static_cast<std::uint32_t>(png.size());
    images.push_back(std::move(png));
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  for (const auto& png : images)
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "icopack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
