// The setup screen's list, worked with a keyboard alone and with a pad alone.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "app/native/setup.h"
#include "hosts/headless/headless_host.h"
#include "input/bindings.h"
#include "platform/kit.h"
#include "platform/screen.h"

namespace korvane::app {
namespace {

using input::Bindings;
using input::CommandByName;

std::size_t Cmd(std::string_view name) { return *CommandByName(name); }

// Captured keys and buttons, written "key:NAME" and "pad:NAME".
SetupScreen::Outcome Press(SetupScreen& screen, std::initializer_list<std::string_view> inputs) {
  SetupScreen::Outcome outcome = SetupScreen::Outcome::Stay;
  for (std::string_view input : inputs) {
    const bool pad = input.starts_with("pad:");
    outcome =
        screen.Take({pad ? input::Captured::Device::Pad : input::Captured::Device::Key, std::string(input.substr(4))});
  }
  return outcome;
}

TEST(SetupScreenTest, TheKeyboardAloneRebindsAConflictingKeyAfterAsking) {
  SetupScreen screen{files::Settings{}};
  // Left takes a, loses the arrow.
  EXPECT_EQ(Press(screen, {"key:Down", "key:Enter", "key:a", "key:Backspace"}), SetupScreen::Outcome::Stay);
  EXPECT_EQ(screen.Settings().bindings.keys[Cmd("left")], std::vector<std::string>{"a"});
  // Right asks for s: the screen names the command that has it, and "no" keeps it there.
  Press(screen, {"key:Down", "key:Enter", "key:s"});
  EXPECT_NE(screen.Message().find("s is \"Save the game\" now. Move it?"), std::string::npos) << screen.Message();
  Press(screen, {"key:n"});
  EXPECT_EQ(screen.Settings().bindings.keys[Cmd("save")], (std::vector<std::string>{"s", "S"}));
  EXPECT_NE(screen.Message().find("Not moved"), std::string::npos);
  // a is Left's only key: it cannot move, whatever the answer.
  Press(screen, {"key:Enter", "key:a"});
  EXPECT_NE(screen.Message().find("only key"), std::string::npos) << screen.Message();
  // S is one of Save's two keys: it moves to Right after a yes.
  Press(screen, {"key:Enter", "key:S", "key:Enter"});
  EXPECT_EQ(screen.Settings().bindings.keys[Cmd("right")], (std::vector<std::string>{"Right", "S"}));
  EXPECT_EQ(screen.Settings().bindings.keys[Cmd("save")], std::vector<std::string>{"s"});
  // Esc never binds: in capture it cancels; the last key of a command never goes.
  Press(screen, {"key:Enter", "key:Esc", "key:Up", "key:Backspace"});
  EXPECT_EQ(screen.Settings().bindings.keys[Cmd("left")], std::vector<std::string>{"a"});
  EXPECT_NE(screen.Message().find("at least one key"), std::string::npos);
  // Quit's extra keys may go, Esc never.
  Press(screen, {"key:Up", "key:Enter", "key:q", "key:Backspace", "key:Backspace"});
  EXPECT_EQ(screen.Settings().bindings.keys[Cmd("quit")], std::vector<std::string>{"Esc"});
  // Reset, then Esc leaves and F10 saves.
  EXPECT_EQ(Press(screen, {"key:F5"}), SetupScreen::Outcome::Stay);
  EXPECT_EQ(screen.Settings().bindings, Bindings::Defaults());
  EXPECT_EQ(Press(screen, {"key:F10"}), SetupScreen::Outcome::Save);
  EXPECT_EQ(Press(screen, {"key:Esc"}), SetupScreen::Outcome::Leave);
}

TEST(SetupScreenTest, ThePadAloneReachesEveryLine) {
  SetupScreen screen{files::Settings{}};
  // Down (step down, the fifth line) takes x, then loses its oldest, the d-pad's down.
  Press(screen, {"pad:dpdown", "pad:dpdown", "pad:dpdown", "pad:dpdown", "pad:a", "pad:x", "pad:x"});
  EXPECT_EQ(screen.Settings().bindings.buttons[Cmd("down")], (std::vector<std::string>{"a", "x"}));
  // Save takes Back with Y; Back with Start is always Quit's.
  Press(screen, {"pad:dpdown", "pad:a", "pad:back+y", "pad:a", "pad:back+start"});
  EXPECT_EQ(screen.Settings().bindings.buttons[Cmd("save")], (std::vector<std::string>{"back+a", "back+y"}));
  EXPECT_NE(screen.Message().find("always quits"), std::string::npos) << screen.Message();
  // A key pressed in a pad's capture goes to the keys.
  Press(screen, {"pad:a", "key:F3"});
  EXPECT_EQ(screen.Settings().bindings.keys[Cmd("save")], (std::vector<std::string>{"s", "S", "F3"}));
  // The list's last lines: up from the top wraps to "Leave without saving".
  Press(screen, {"pad:dpup", "pad:dpup", "pad:dpup", "pad:dpup", "pad:dpup"});  // the first line
  EXPECT_EQ(Press(screen, {"pad:dpup", "pad:a"}), SetupScreen::Outcome::Leave);
  EXPECT_EQ(Press(screen, {"pad:dpup", "pad:a"}), SetupScreen::Outcome::SaveAndLeave);
  Press(screen, {"pad:dpup", "pad:a"});
  EXPECT_EQ(screen.Settings().bindings, Bindings::Defaults());
  EXPECT_EQ(Press(screen, {"pad:start"}), SetupScreen::Outcome::Save);
  EXPECT_EQ(Press(screen, {"pad:b"}), SetupScreen::Outcome::Leave);
}

// F3 (or the left shoulder button) switches speech, which a save keeps with the keys.
TEST(SetupScreenTest, F3SwitchesSpeech) {
  SetupScreen screen{files::Settings{}};
  Press(screen, {"key:F3"});
  EXPECT_EQ(screen.Settings().speak, true);
  EXPECT_EQ(screen.Message(), "Speech on. Save to keep it.");
  Press(screen, {"pad:leftshoulder"});
  EXPECT_EQ(screen.Settings().speak, false);
  EXPECT_EQ(screen.Settings().bindings, Bindings::Defaults());
}

TEST(SetupScreenTest, DrawsEveryCommandInTheTextMode) {
  platform::Screen screen;
  hosts::headless::HeadlessHost host({}, 0.0);
  platform::Kit kit(screen, host);
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  SetupScreen setup{files::Settings{}};
  setup.Draw(kit);
  // Something on every text row of the list, nothing below the message line.
  for (int line = 0; line < SetupScreen::kLines; ++line) {
    const int row = 5 + line + (line >= static_cast<int>(input::kCommandCount) ? 1 : 0);
    int lit = 0;
    for (int y = row * 14; y < row * 14 + 14; ++y) {
      for (int x = 0; x < 640; ++x) lit += screen.Pixel(x, y) != 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 0) << "line " << line;
  }
}

}  // namespace
}  // namespace korvane::app
