// The program's own text screens (the setup screen, the "How to play" card, the settings
// notice): the 8x14 font on the 640x480 mode in the adapter's sixteen text colours, 80
// columns by 34 rows, words wrapped to fit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit.h"

namespace korvane::app {

// The adapter's default palette: the sixteen text colours.
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGrey = 7;
inline constexpr int kGreen = 10;
inline constexpr int kRed = 12;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

inline constexpr int kCell = 8;  // a character's width
inline constexpr int kRow = 14;  // a character's height
inline constexpr int kColumns = 80;
inline constexpr int kRows = 34;  // whole rows of 14 pixels in 480
// Text starts in column 2 and ends before column 78, as the setup screen's does.
inline constexpr int kLeft = 2;
inline constexpr std::size_t kWidth = 76;

// The text at a character cell, in a colour over a background.
void Text(platform::Kit& kit, int column, int row, std::string_view text, int colour, int background = kBlack);

// The text as lines of at most `width` characters, broken at spaces; a word longer than a line
// is broken where the line ends. A line break in the text starts a new line.
std::vector<std::string> Wrap(std::string_view text, std::size_t width);

// The text cut to `width`, ending in "..." when it was longer.
std::string Fit(std::string text, std::size_t width);

// Enters the 640x480 mode with the default palette: the screen is black.
void BeginTextScreen(platform::Kit& kit);

}  // namespace korvane::app
