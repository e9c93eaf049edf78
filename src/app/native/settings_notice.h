// The settings notice: what is wrong with the settings file, shown in the window before
// anything else, in the setup screen's letters: the file, then each problem with its line,
// what is wrong and what holds instead. Any key or button goes on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/kit.h"

namespace korvane::app {

// One problem as the notice shows it: "Line 3, column 9" (empty for the whole file) and what
// is wrong.
struct Problem {
  std::string where;
  std::string what;
};

// The settings reader's warnings about the file at `path` ("PATH:LINE:COLUMN: what" or
// "PATH: what"), as the notice words them.
std::vector<Problem> Problems(const std::vector<std::string>& warnings, std::string_view path);

// The notice line by line from the screen's second row on, each in its colour (tests read it).
struct NoticeLine {
  std::string text;
  int colour;
};
std::vector<NoticeLine> NoticeLines(const std::vector<Problem>& problems, std::string_view path);

// Draws the whole notice on a fresh 640x480 screen.
void DrawNotice(platform::Kit& kit, const std::vector<Problem>& problems, std::string_view path);

// Draws the notice and waits for any key or button, which goes no further; the keys typed
// before it and with it are thrown away. A closed window throws QuitRequested.
void ShowNotice(platform::Host& host, platform::Kit& kit, const std::vector<Problem>& problems, std::string_view path);

}  // namespace korvane::app
