// Writes the page's commands.js from the game's table of commands (src/input/commands.h), so
// the page's settings panel and its touch buttons name the same commands,
// keys and buttons as the game, with no copy of the table kept in the page's own files.
//   page_commands OUT.js
#include <cstdio>
#include <string>
#include <string_view>

#include "input/bindings.h"
#include "input/commands.h"

namespace {

// A JavaScript string: the table is ASCII but for the touch buttons' arrows, kept as UTF-8.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

std::string List(std::span<const std::string_view> names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i > 0 ? ", " : "") + Quoted(names[i]);
  return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvane;
  if (argc != 2) {
    std::fprintf(stderr, "usage: page_commands OUT.js\n");
    return 2;
  }
  std::string js =
      "// Written from the game's table of commands (src/input/commands.h) when the page is built.\n"
      "\"use strict\";\n"
      "window.korvaneCommands = {\n"
      "  // Always Quit's: Esc, and Back with Start.\n"
      "  reserved: { keys: " +
      Quoted(input::kReservedKey) + ", pad: " + Quoted(input::kReservedButton) +
      " },\n"
      "  // In the order the game tests them.\n"
      "  commands: [\n";
  for (const input::CommandInfo& command : input::Commands()) {
    const input::TouchButton& touch = command.touch;
    js += "    { name: " + Quoted(command.name) + ", label: " + Quoted(command.label) +
          ", keys: " + List(command.keys) + ", pad: " + List(command.buttons) +
          ",\n      touch: { group: " + Quoted(touch.group) + ", place: " + std::to_string(touch.place) +
          ", text: " + Quoted(touch.text) + ", key: " + Quoted(touch.key) + ", label: " + Quoted(touch.label) +
          ", question: " + Quoted(touch.question) + " } },\n";
  }
  js += "  ],\n};\n";
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(js.data(), 1, js.size(), out) == js.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
