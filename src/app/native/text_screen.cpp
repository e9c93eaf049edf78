// Drawing and wrapping the text screens' words.
#include "app/native/text_screen.h"

namespace korvane::app {

// Lays words out on a grid of character cells: Wrap and Fit cut text to a width counted in bytes,
// and Text turns a cell into pixels, so column 2, row 3 lands at x 16, y 42.
void Text(platform::Kit& kit, int column, int row, std::string_view text, int colour, int background) {
  kit.KitDrawText(platform::DrawMode::Set, colour, background, text, column * kCell, row * kRow);
}

std::vector<std::string> Wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  while (true) {
    const std::size_t newline = text.find('\n');
    std::string_view paragraph = text.substr(0, newline);
    std::string line;
    while (!paragraph.empty()) {
      const std::size_t space = paragraph.find(' ');
      std::string_view word = paragraph.substr(0, space);
      paragraph = space == std::string_view::npos ? std::string_view() : paragraph.substr(space + 1);
      // At width 4, "abcdefghij" gives "abcd" and "efgh", and "ij" is left to begin the next line.
      while (word.size() > width) {  // a word longer than a line: broken where the line ends
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        lines.emplace_back(word.substr(0, width));
        word.remove_prefix(width);
      }
      // Leading or doubled spaces give empty words; skipping them leaves single spaces between
      // words.
      if (word.empty()) continue;
      // The 1 is the joining space: "hello" and "world" need 11, so at width 10 they part.
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(std::move(line));
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
    }
    // Pushed even when empty, so a blank line in the text survives and empty text gives one empty
    // line.
    lines.push_back(std::move(line));
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

std::string Fit(std::string text, std::size_t width) {
  // At width 10 a longer text keeps 7 characters before the dots; below 3 the dots have no room
  // and it is simply cut.
  if (text.size() > width) text = text.substr(0, width < 3 ? width : width - 3) + (width < 3 ? "" : "...");
  return text;
}

void BeginTextScreen(platform::Kit& kit) {
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
}

}  // namespace korvane::app
