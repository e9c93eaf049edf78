// The setup screen: every command with its keys and pad buttons, in the game's 640x480 text
// mode, worked with a keyboard alone or a pad alone. It changes a copy of the settings; only
// a save writes them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/settings.h"
#include "input/edge.h"
#include "platform/host.h"
#include "platform/kit.h"

namespace korvane::app {

class SetupScreen {
 public:
  // Save writes the file and goes back to the list; SaveAndLeave writes it and leaves; after
  // Leave the screen asks whether to start the game, answered by Play or Quit.
  enum class Outcome { Stay, Save, SaveAndLeave, Leave, Play, Quit };

  explicit SetupScreen(files::Settings settings) : settings_(std::move(settings)) {}

  // One captured key or button; what the screen does next.
  Outcome Take(const input::Captured& input);
  // Draws the whole screen.
  void Draw(platform::Kit& kit) const;

  const files::Settings& Settings() const { return settings_; }
  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  // The question after leaving: Enter or A starts the game, any other key or button quits.
  // `before` goes in front of it ("Saved to ...").
  void AskToStart(const std::string& before);

  // The lines of the list: the commands, then "Reset to defaults", "Save and leave",
  // "Leave without saving".
  static constexpr int kLines = static_cast<int>(input::kCommandCount) + 3;

 private:
  enum class Mode { Choose, Capture, Confirm, Start };
  Outcome Choose(bool pad, std::string_view name);
  void Capture(bool pad, std::string_view name);
  void Bind(bool pad, const std::string& name, bool confirmed);

  files::Settings settings_;
  int line_ = 0;
  Mode mode_ = Mode::Choose;
  std::string message_;
  // While a conflict waits for an answer: the key or button and which it is.
  std::string pending_;
  bool pendingPad_ = false;
};

// Where the screen's keys and buttons come from: the window, capturing them.
class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  // Switches the capture on or off.
  virtual void SetCapture(bool on) = 0;
  // Blocks until a key or button is captured, and gives it.
  virtual input::Captured WaitCaptured() = 0;
};

// Runs the screen until the player leaves and answers whether to start the game: the source
// captures the keys and buttons themselves (and stops, before this returns). A save writes
// the file at `path` and stays on the list; a failed one says so on the screen and the player
// may try again.
enum class SetupEnd { Quit, Play };
SetupEnd RunSetup(CaptureSource& source, platform::Kit& kit, files::Settings settings, const std::string& path);

}  // namespace korvane::app
