// Build-time generator: turns the 8x14 VGA console font (PSF1 or PSF2, gzipped) into a
// C++ table of 256 glyphs in code page 437 order, found through the font's Unicode map.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Unicode code point shown by each byte of code page 437 (0x00 is a blank cell).
constexpr std::array<std::uint16_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr int kHeight = 14;
using Glyph = std::array<std::uint8_t, kHeight>;

// A hollow box with a question mark: shown for a character the font lacks, so the gap is visible.
constexpr Glyph kReplacement = {0x00, 0xFE, 0x82, 0xBA, 0xAA, 0x8A, 0x92, 0x92, 0x82, 0x92, 0x82, 0xFE, 0x00, 0x00};

std::vector<std::uint8_t> ReadGzip(const char* path) {
  std::vector<std::uint8_t> data;
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return data;
  std::array<std::uint8_t, 4096> chunk{};
  for (;;) {
    int n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (n <= 0) break;
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
  }
  gzclose(file);
  return data;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// Decodes one UTF-8 sequence of a PSF2 table; returns 0xFFFFFFFF on a malformed byte.
std::uint32_t NextUtf8(const std::vector<std::uint8_t>& d, std::size_t& at) {
  std::uint8_t b = d[at++];
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) return 0xFFFFFFFF;
  std::uint32_t cp = extra == 0 ? b : static_cast<std::uint32_t>(b & (0x3F >> extra));
  for (int i = 0; i < extra && at < d.size(); ++i) cp = cp << 6 | (d[at++] & 0x3Fu);
  return cp;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvane_fontgen FONT.psf.gz OUT.cpp\n");
    return 2;
  }
  std::vector<std::uint8_t> d = ReadGzip(argv[1]);
  std::vector<Glyph> glyphs;
  std::map<std::uint32_t, std::size_t> byCodePoint;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {  // PSF1
    std::size_t count = (d[2] & 1) ? 512 : 256;
    std::size_t size = d[3];
    if (size != kHeight || d.size() < 4 + count * size) {
      std::fprintf(stderr, "korvane_fontgen: %s is not an 8x14 font\n", argv[1]);
      return 1;
    }
    for (std::size_t g = 0; g < count; ++g) {
      Glyph glyph{};
      for (int y = 0; y < kHeight; ++y)
        glyph[static_cast<std::size_t>(y)] = d[4 + g * size + static_cast<std::size_t>(y)];
      glyphs.push_back(glyph);
    }
    if (d[2] & 2) {
      std::size_t at = 4 + count * size;
      for (std::size_t g = 0; g < count && at + 1 < d.size(); ++g) {
        bool inSequence = false;
        while (at + 1 < d.size()) {
          std::uint16_t u = static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
          at += 2;
          if (u == 0xFFFF) break;
          if (u == 0xFFFE)
            inSequence = true;
          else if (!inSequence)
            byCodePoint.emplace(u, g);
        }
      }
    }
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {  // PSF2
    std::uint32_t header = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16), size = Le32(d, 20);
    std::uint32_t height = Le32(d, 24), width = Le32(d, 28);
    if (height != kHeight || width != 8 || size != kHeight || d.size() < header + count * size) {
      std::fprintf(stderr, "korvane_fontgen: %s is not an 8x14 font\n", argv[1]);
      return 1;
    }
    for (std::size_t g = 0; g < count; ++g) {
      Glyph glyph{};
      for (int y = 0; y < kHeight; ++y)
        glyph[static_cast<std::size_t>(y)] = d[header + g * size + static_cast<std::size_t>(y)];
      glyphs.push_back(glyph);
    }
    if (flags & 1) {
      std::size_t at = header + count * size;
      for (std::size_t g = 0; g < count && at < d.size(); ++g) {
        bool inSequence = false;
        while (at < d.size()) {
          if (d[at] == 0xFF) {
            ++at;
            break;
          }
          if (d[at] == 0xFE) {
            ++at;
            inSequence = true;
            continue;
          }
          std::uint32_t cp = NextUtf8(d, at);
          if (!inSequence && cp != 0xFFFFFFFF) byCodePoint.emplace(cp, g);
        }
      }
    }
  } else {
    std::fprintf(stderr, "korvane_fontgen: %s is not a PSF font\n", argv[1]);
    return 1;
  }
  if (byCodePoint.empty()) {
    std::fprintf(stderr, "korvane_fontgen: %s has no Unicode table\n", argv[1]);
    return 1;
  }

  std::ofstream out(argv[2]);
  out << "// Generated by korvane_fontgen from " << argv[1] << "; do not edit.\n"
      << "#include \"platform/font.h\"\n\nnamespace korvane::platform {\n\n"
      << "const FontTable kFont437 = {{\n";
  int missing = 0;
  std::string missingList;
  for (std::size_t code = 0; code < 256; ++code) {
    std::uint32_t cp = kCp437[code];
    Glyph glyph{};
    auto found = byCodePoint.find(cp);
    if (found != byCodePoint.end()) {
      glyph = glyphs[found->second];
    } else if (cp != 0x0000 && cp != 0x00A0) {
      auto replacement = byCodePoint.find(0xFFFD);
      glyph = replacement != byCodePoint.end() ? glyphs[replacement->second] : kReplacement;
      ++missing;
      char name[16];
      std::snprintf(name, sizeof name, " U+%04X", cp);
      missingList += name;
    }
    out << "    {{";
    for (int y = 0; y < kHeight; ++y) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", glyph[static_cast<std::size_t>(y)]);
      out << hex << (y + 1 < kHeight ? ", " : "");
    }
    char comment[32];
    std::snprintf(comment, sizeof comment, "}},  // 0x%02zX U+%04X\n", code, cp);
    out << comment;
  }
  out << "}};\n\n}  // namespace korvane::platform\n";
  if (missing > 0)
    std::fprintf(stderr, "korvane_fontgen: %d characters not in the font, shown as a box:%s\n", missing,
                 missingList.c_str());
  return out ? 0 : 1;
}
