// The text screen's line output; the rest of the Screen is plain data.
#include "platform/screen.h"

#include <algorithm>

namespace korvane::platform {

void TextClear(Screen& screen) {
  screen.text.fill(0);
  screen.textRow = 0;
  ++screen.revision;
}

void TextPutLine(Screen& screen, std::string_view line) {
  // textRow rests at 25 once the last row is filled, so the scroll waits for the 26th line: rows 1
  // to 24 move up and the last is zeroed.
  if (screen.textRow >= kTextRows) {
    std::copy(screen.text.begin() + kTextColumns, screen.text.end(), screen.text.begin());
    std::fill(screen.text.end() - kTextColumns, screen.text.end(), std::uint8_t{0});
    screen.textRow = kTextRows - 1;
  }
  auto row = screen.text.begin() + screen.textRow * kTextColumns;
  // Characters past column 80 are dropped, not wrapped.
  std::size_t n = std::min<std::size_t>(line.size(), kTextColumns);
  for (std::size_t i = 0; i < n; ++i) row[static_cast<std::ptrdiff_t>(i)] = static_cast<std::uint8_t>(line[i]);
  ++screen.textRow;
  ++screen.revision;
}

}  // namespace korvane::platform
