// The table of commands and everything that reads it: a command added in one place only (the
// table without the game's handling of it, or a page part written by hand) fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "files/settings.h"
#include "game/commands.h"
#include "game/describe.h"
#include "game/game.h"
#include "input/bindings.h"
#include "input/commands.h"
#include "input/keys.h"

namespace korvane {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CommandTableTest, EachRowIsItsCommandInTheKeyLoopsOrder) {
  ASSERT_EQ(input::Commands().size(), input::kCommandCount);
  for (std::size_t i = 0; i < input::kCommandCount; ++i) {
    const input::CommandInfo& info = input::Commands()[i];
    EXPECT_EQ(info.command, static_cast<input::Command>(i)) << info.name;
    ASSERT_FALSE(info.keys.empty()) << info.name;
    ASSERT_FALSE(info.buttons.empty()) << info.name;
    for (std::string_view key : info.keys) {
      ASSERT_TRUE(input::KeyFromName(key)) << info.name << ": " << key;
      EXPECT_EQ(game::CommandForKey(*input::KeyFromName(key)), info.command) << info.name << ": " << key;
    }
    for (std::string_view button : info.buttons) EXPECT_TRUE(input::IsBindableButton(button)) << button;
    // The bindings' view of the command is the same row.
    const input::BindableCommand& bindable = input::BindableCommands()[i];
    EXPECT_EQ(bindable.name, info.name);
    EXPECT_EQ(bindable.label, info.label);
    EXPECT_EQ(bindable.key, *input::KeyFromName(info.keys.front()));
    EXPECT_EQ(input::CommandByName(info.name), i);
  }
}

TEST(CommandTableTest, TheSettingsFileNamesEveryCommandInBothTables) {
  const files::Settings defaults;
  const std::string text = files::SettingsText(defaults);
  for (const input::CommandInfo& info : input::Commands()) {
    const std::regex line("\\n" + std::string(info.name) + " = \\[[^\\n]*\\]  # ");
    const auto found = std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator());
    EXPECT_EQ(found, 2) << info.name << " in [keys] and [pad]";
  }
  const files::SettingsRead read = files::ParseSettings(text, "korvane.toml");
  EXPECT_TRUE(read.warnings.empty());
  EXPECT_EQ(read.settings, defaults);
}

// Every command has words of its own in the spoken board: a command the description does not
// know would say nothing.
TEST(CommandTableTest, EveryCommandIsSpoken) {
  game::Game game;
  game::StepEvents events;
  for (const input::CommandInfo& info : input::Commands()) {
    events.key = *input::KeyFromName(info.keys.front());
    events.result.command = info.command;
    EXPECT_FALSE(game::DescribeStep(game, game::PiecePosition{}, events, game::Verbosity::Brief).empty()) << info.name;
  }
}

// The page takes its commands from commands.js, written from the table when it is built: the
// page's own files hold no command, touch button or pad threshold of their own; the pad's
// rules are the input edge's (input/edge.h).
TEST(CommandTableTest, ThePageWritesNoCommandByHand) {
  const std::filesystem::path out = std::filesystem::path(KORVANE_TEST_OUTPUT) / "commands.js";
  const std::string command = std::string(KORVANE_PAGE_COMMANDS) + " " + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string written = ReadText(out);
  for (const input::CommandInfo& info : input::Commands()) {
    EXPECT_NE(written.find("name: \"" + std::string(info.name) + "\""), std::string::npos) << info.name;
  }

  const std::filesystem::path source(KORVANE_SOURCE_DIR);
  std::vector<std::filesystem::path> pageFiles;
  for (const char* folder : {"web", "src/hosts/web"}) {
    for (const auto& entry : std::filesystem::directory_iterator(source / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".js" || extension == ".html") pageFiles.push_back(entry.path());
    }
  }
  ASSERT_FALSE(pageFiles.empty());
  for (const std::filesystem::path& file : pageFiles) {
    const std::string text = ReadText(file);
    for (const input::CommandInfo& info : input::Commands()) {
      EXPECT_EQ(text.find(std::string(info.label)), std::string::npos) << file << " names " << info.name;
      EXPECT_EQ(text.find(std::string(info.touch.label)), std::string::npos)
          << file << " has " << info.name << "'s button";
    }
    for (const char* threshold : {"16000", "8000"}) {
      EXPECT_EQ(text.find(threshold), std::string::npos) << file << " has a pad threshold of its own";
    }
    EXPECT_FALSE(std::regex_search(text, std::regex("<[a-z]+ [^>]*data-key=")))
        << file << " has a touch button of its own";
  }
}

}  // namespace
}  // namespace korvane
