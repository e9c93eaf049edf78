// The graphics kit, in software: the SVGA library the game draws through, emulated over one
// Screen. Every figure is clipped to the screen; palette loads wait for the host's retraces.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/screen.h"

namespace korvane::platform {

// Drawing mode 1 stores the colour in the pixel; mode 2 XORs it in.
enum class DrawMode { Set = 1, Xor = 2 };

// The adapter's default 256-colour palette, loaded by the mode set; colour 0 is black.
const Palette& DefaultPalette();

class Kit {
 public:
  Kit(Screen& screen, RetraceSource& retrace) : screen_(screen), retrace_(retrace) {}

  // Video memory of the detected adapter in KB, or 0 while none has been detected.
  int KitQueryAdapter() const;
  // Finds the adapter and remembers it; returns its non-zero code. The display mode stays.
  int KitDetectAdapter();
  // Enters 640x480 with 256 colours, clears to colour 0, loads the default palette.
  // Returns 1, or 0 with nothing changed when no adapter with 512 KB has been detected.
  int KitSetMode640x480();
  // The largest y of the current mode: 479 in 640x480.
  int KitMaxY() const;
  // Back to the 80x25 text mode: the graphics picture is gone and the text screen is clear.
  void KitSetTextMode();
  // Blank the display while drawing goes on; the picture stays in video memory.
  void KitScreenOff();
  void KitScreenOn();

  // A filled rectangle, both corners included, whichever corner comes first.
  void KitFillBox(DrawMode mode, int colour, int x1, int y1, int x2, int y2);
  // A filled midpoint disc, one horizontal span a row; radius 0 is one pixel, negative nothing.
  void KitDrawCircle(DrawMode mode, int colour, int x, int y, int radius);
  // Discs of radius outer, outer - 1, ... (count of them) about one centre, in colours first,
  // first + 1, ...: the very pixels KitDrawCircle gives drawing them in turn in mode 1, but each
  // pixel is written once. A gem cell is drawn this way.
  void DrawNestedDiscs(int first, int x, int y, int outer, int count);
  // A straight line with both end points included.
  void KitDrawLine(DrawMode mode, int colour, int x1, int y1, int x2, int y2);
  // Text in the 8x14 code-page-437 font, cells side by side from (x, y), at most 128 of them.
  // Glyph pixels take the foreground, the others the background (XORed in mode 2).
  void KitDrawText(DrawMode mode, int foreground, int background, std::string_view text, int x, int y);

  // A block of w x h pixels, rows `stride` bytes apart, put at (x, y) as they are, clipped to
  // the screen: what drawing them figure by figure in mode 1 would leave, each pixel written
  // once. The board's repaint in a new look puts its cells this way.
  void PutBlock(const std::uint8_t* pixels, int stride, int x, int y, int w, int h);
  // Across x down tiles of size x size pixels side by side from (x, y), tile (col, row) from
  // tiles[row * across + col] (its rows `stride` bytes apart): PutBlock of each, but the area
  // written row by row.
  void PutTiles(const std::uint8_t* const* tiles, int size, int stride, int across, int down, int x, int y);

  // Copy display entries first..last into the buffer. Nothing unless 0 <= first <= last <= 255.
  void KitReadPalette(Palette& buffer, int first, int last) const;
  // Load buffer entries first..last into the display in two halves, each after a retrace.
  void KitWritePalette(const Palette& buffer, int first, int last);
  // Load a blend of a and b, step being b's weight in 256ths, after two retraces.
  // Nothing unless 0 <= first <= last <= 255 and 0 <= step <= 256.
  void KitBlendPalette(const Palette& a, const Palette& b, int first, int last, int step);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

 private:
  // Plot and Span draw without reading what is there first (XOR aside) and say whether they
  // drew anything; a figure that did then notes its box, clipped, in the screen's drawn box
  // (Drew), and EndDraw raises the revision once for the whole figure, or not at all when
  // nothing of it was on the screen.
  void Drew(long long left, long long top, long long right, long long bottom);
  bool Plot(DrawMode mode, int colour, int x, int y);
  bool Span(DrawMode mode, int colour, long long xLeft, long long xRight, long long y);
  void EndDraw();
  void LoadEntries(const Palette& buffer, int first, int last);

  // The rows of one set of nested discs, worked out once: row dy (0..outer) reaches reach[dy]
  // either side of the centre (-1: no disc reaches it) and holds pixels[dy * (2 outer + 1) +
  // outer + dx]. Rows -dy and dy are the same.
  struct NestedDiscs {
    int first = 0, outer = 0, count = 0;
    std::vector<int> reach;
    std::vector<std::uint8_t> pixels;
  };
  static constexpr int kMaxNestedRadius = 31;
  static constexpr std::size_t kNestedDiscsKept = 32;
  const NestedDiscs& NestedDiscsFor(int first, int outer, int count);

  Screen& screen_;
  RetraceSource& retrace_;
  int adapterCode_ = 0;
  bool changed_ = false;
  std::vector<NestedDiscs> nestedDiscs_;
};

// One component of a KitBlendPalette step: b + floor(a(256 - step)/256) - floor(b(256 - step)/256).
int BlendComponent(int a, int b, int step);

// The half-widths of a filled midpoint disc of radius r: entry dy (0..r) is the span's reach
// on rows y - dy and y + dy. Empty for a negative radius.
void DiscHalfWidths(int radius, int* out);

}  // namespace korvane::platform
