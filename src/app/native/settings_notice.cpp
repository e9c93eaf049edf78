// The settings notice's words and drawing.
#include "app/native/settings_notice.h"

#include <charconv>

#include "app/native/text_screen.h"

namespace korvane::app {

namespace {

// Lines are counted from the notice's first, on the screen's row 1.
constexpr int kLastProblemRow = 27;  // the problems end above the closing lines
// A row here is also a count of lines, because the first line lands on row 1: padding to 30 lines
// puts the prompt, the 31st, on row 31.
constexpr int kPromptRow = 31;
constexpr std::string_view kPrompt = "Press any key or button to go on.";

// A number at the front of the text, and the text after it.
bool TakeNumber(std::string_view& text, std::uint32_t& number) {
  // from_chars skips no spaces and takes no sign, and a number too big for 32 bits is an error. On
  // failure the text is left as it was, so the caller can still use it.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

// The lines one problem takes.
std::vector<std::string> ProblemLines(const Problem& problem) {
  const std::string text = problem.where.empty() ? problem.what : problem.where + ": " + problem.what;
  return Wrap(text, kWidth);
}

}  // namespace

std::vector<Problem> Problems(const std::vector<std::string>& warnings, std::string_view path) {
  std::vector<Problem> problems;
  for (const std::string& warning : warnings) {
    std::string_view rest = warning;
    Problem problem;
    if (rest.starts_with(path)) {
      rest.remove_prefix(path.size());
      std::uint32_t line = 0, column = 0;
      // The numbers are read from a copy, and rest moves on only once both are found. For "PATH:
      // is a folder" the copy starts with a space, TakeNumber fails, and rest still holds ": is a
      // folder" for the step below.
      std::string_view numbers = rest;
      if (numbers.starts_with(':')) numbers.remove_prefix(1);
      if (TakeNumber(numbers, line) && numbers.starts_with(':')) {
        numbers.remove_prefix(1);
        if (TakeNumber(numbers, column)) {
          problem.where = "Line " + std::to_string(line) + ", column " + std::to_string(column);
          rest = numbers;
        }
      }
      if (rest.starts_with(": ")) rest.remove_prefix(2);
    }
    problem.what = std::string(rest);
    std::string& what = problem.what;
    // The file's own problems read "PATH: is a folder, ...": the path stands at the top.
    if (problem.where.empty() && (what.starts_with("is ") || what.starts_with("cannot "))) what.insert(0, "It ");
    // This must come after "It " is put in front, since that test looks for a small "is " or
    // "cannot ". Only a to z are raised, so a quote, a digit or a UTF-8 byte at the front stays as
    // it is.
    if (!what.empty() && what.front() >= 'a' && what.front() <= 'z')
      what.front() = static_cast<char>(what.front() - 'a' + 'A');
    if (!what.empty() && what.back() != '.' && what.back() != '?') what += '.';
    problems.push_back(std::move(problem));
  }
  return problems;
}

std::vector<NoticeLine> NoticeLines(const std::vector<Problem>& problems, std::string_view path) {
  std::vector<NoticeLine> lines;
  auto add = [&lines](std::string text, int colour) { lines.push_back({std::move(text), colour}); };
  add(problems.size() == 1 ? "Korvane - a problem with the settings"
                           : "Korvane - " + std::to_string(problems.size()) + " problems with the settings",
      kYellow);
  add("", kBlack);
  for (std::string& line : Wrap("File: " + std::string(path), kWidth)) add(std::move(line), kGrey);
  bool used = true;  // whether the rest of the file holds
  std::size_t shown = 0;
  for (const Problem& problem : problems) {
    // Checked before the problem is tested for room, so one that is not shown still decides the
    // closing words. "The defaults hold" counts only without a place; with a line and column it
    // does not speak for the whole file.
    if (problem.what.find("the file is not used") != std::string::npos ||
        (problem.where.empty() && problem.what.find("the defaults hold") != std::string::npos)) {
      used = false;
    }
    const std::vector<std::string> more = ProblemLines(problem);
    // The 1 is the blank line before the problem. With 20 lines so far, a problem of 6 lines fits
    // (27) and one of 7 is passed over, while a shorter one after it may still be shown.
    if (lines.size() + 1 + more.size() > static_cast<std::size_t>(kLastProblemRow)) continue;
    add("", kBlack);
    for (const std::string& line : more) add(line, kWhite);
    ++shown;
  }
  if (shown < problems.size()) {
    add("", kBlack);
    for (std::string& line : Wrap("... and " + std::to_string(problems.size() - shown) +
                                      " more, on standard error (and in korvane.log after a start from the desktop).",
                                  kWidth)) {
      add(std::move(line), kGrey);
    }
  }
  while (lines.size() < static_cast<std::size_t>(kLastProblemRow)) add("", kBlack);
  for (std::string& line :
       Wrap(std::string(used ? "Everything else in the file holds."
                             : "Until the file is put right, the defaults hold.") +
                " Put it right in any text editor, or let the setup screen write a new one: korvane --setup.",
            kWidth)) {
    add(std::move(line), kGrey);
  }
  while (lines.size() < static_cast<std::size_t>(kPromptRow - 1)) add("", kBlack);
  // DrawNotice starts each line at kLeft, so kLeft is taken off the middle column. The prompt has
  // 33 characters, so it begins 16 columns left of the middle.
  add(std::string(static_cast<std::size_t>(kColumns / 2 - kLeft) - kPrompt.size() / 2, ' ') + std::string(kPrompt),
      kGreen);
  return lines;
}

void DrawNotice(platform::Kit& kit, const std::vector<Problem>& problems, std::string_view path) {
  BeginTextScreen(kit);
  const std::vector<NoticeLine> lines = NoticeLines(problems, path);
  for (std::size_t i = 0; i < lines.size(); ++i)
    Text(kit, kLeft, 1 + static_cast<int>(i), lines[i].text, lines[i].colour);
}

void ShowNotice(platform::Host& host, platform::Kit& kit, const std::vector<Problem>& problems, std::string_view path) {
  DrawNotice(kit, problems, path);
  platform::FlushAndWaitForKey(host);
  host.FlushKeys();
}

}  // namespace korvane::app
