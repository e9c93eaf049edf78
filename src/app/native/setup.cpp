// The setup screen's list, its keys and buttons, and its drawing.
#include "app/native/setup.h"

#include <iostream>

#include "input/bindings.h"

namespace korvane::setup {

namespace {

// The adapter's default palette: the sixteen text colours.
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGrey = 7;
constexpr int kGreen = 10;
constexpr int kRed = 12;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

constexpr int kCell = 8;     // a character's width
constexpr int kRow = 14;     // a character's height
constexpr int kListTop = 5;  // the text row of the first command
constexpr int kKeysColumn = 34;
constexpr int kPadColumn = 58;

const char* const kEndLines[] = {"Reset to defaults", "Save and leave", "Leave without saving"};
constexpr int kResetLine = static_cast<int>(platform::kCommandCount);
constexpr int kSaveLine = kResetLine + 1;
constexpr int kLeaveLine = kResetLine + 2;

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ' ';
    text += name;
  }
  return text;
}

// Text cut to fit its column.
std::string Fit(std::string text, std::size_t width) {
  if (text.size() > width) text = text.substr(0, width - 3) + "...";
  return text;
}

void Text(platform::Kit& kit, int column, int row, std::string_view text, int colour, int background = kBlack) {
  kit.KitDrawText(platform::DrawMode::Set, colour, background, text, column * kCell, row * kRow);
}

std::string_view Label(std::size_t command) { return platform::BindableCommands()[command].label; }

bool IsAny(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace

SetupScreen::Outcome SetupScreen::Take(std::string_view input) {
  std::string_view device, name;
  if (input.starts_with(kKey)) {
    device = kKey;
  } else if (input.starts_with(kPad)) {
    device = kPad;
  } else {
    return Outcome::Stay;
  }
  name = input.substr(device.size());
  const bool pad = device == kPad;
  switch (mode_) {
    case Mode::Choose:
      return Choose(device, name);
    case Mode::Capture:
      Capture(device, name);
      return Outcome::Stay;
    case Mode::Confirm:
      mode_ = Mode::Choose;
      if ((!pad && IsAny(name, {"Enter", "y", "Y"})) || (pad && name == "a")) {
        Bind(pendingPad_, pending_, true);
      } else {
        message_ = "Not moved: " + pending_ + " stays where it was.";
      }
      return Outcome::Stay;
  }
  return Outcome::Stay;
}

SetupScreen::Outcome SetupScreen::Choose(std::string_view device, std::string_view name) {
  const bool pad = device == kPad;
  message_.clear();
  if (pad ? IsAny(name, {"dpup", "-lefty"}) : IsAny(name, {"Up", "KP8"})) {
    line_ = (line_ + kLines - 1) % kLines;
  } else if (pad ? IsAny(name, {"dpdown", "+lefty"}) : IsAny(name, {"Down", "KP2"})) {
    line_ = (line_ + 1) % kLines;
  } else if (pad ? name == "b" : name == "Esc") {
    return Outcome::Leave;
  } else if (pad ? name == "start" : name == "F10") {
    return Outcome::Save;
  } else if (pad ? name == "y" : name == "F5") {
    settings_.bindings = platform::Bindings::Defaults();
    message_ = "Every key and button is back to its default. Save to keep them.";
  } else if (pad ? name == "x" : IsAny(name, {"Backspace", "Del"})) {
    if (line_ < kResetLine) {
      auto& list = pad ? settings_.bindings.buttons[static_cast<std::size_t>(line_)]
                       : settings_.bindings.keys[static_cast<std::size_t>(line_)];
      // The oldest goes, so binding a new key and then removing one moves the command over.
      // Quit's list starts with Esc (Back+Start), which never goes.
      const std::size_t first = line_ == static_cast<int>(platform::kQuitCommand) ? 1 : 0;
      if (list.size() > 1) {
        message_ = "Removed " + list[first] + " from \"" + std::string(Label(static_cast<std::size_t>(line_))) + "\".";
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(first));
      } else {
        message_ = "Every command keeps at least one " + std::string(pad ? "button" : "key") + ".";
      }
    }
  } else if (pad ? name == "a" : IsAny(name, {"Enter", "KPEnter", "Space"})) {
    if (line_ == kResetLine) return Take(std::string(device) + (pad ? "y" : "F5"));
    if (line_ == kSaveLine) return Outcome::Save;
    if (line_ == kLeaveLine) return Outcome::Leave;
    mode_ = Mode::Capture;
    message_ =
        "Press a key or a button for \"" + std::string(Label(static_cast<std::size_t>(line_))) + "\" (Esc: cancel).";
  }
  return Outcome::Stay;
}

void SetupScreen::Capture(std::string_view device, std::string_view name) {
  mode_ = Mode::Choose;
  const bool pad = device == kPad;
  if (!pad && name == "Esc") {
    message_ = "Nothing changed.";
    return;
  }
  Bind(pad, std::string(name), false);
}

void SetupScreen::Bind(bool pad, const std::string& name, bool confirmed) {
  const auto command = static_cast<std::size_t>(line_);
  platform::Bindings& bindings = settings_.bindings;
  const std::optional<std::size_t> owner = pad ? bindings.CommandOfButton(name) : bindings.CommandOfKey(name);
  const bool reserved = name == (pad ? platform::kReservedButton : platform::kReservedKey);
  if (owner && *owner != command && !confirmed && !reserved) {
    const auto& list = pad ? bindings.buttons[*owner] : bindings.keys[*owner];
    if (list.size() == 1 && *owner != platform::kQuitCommand) {
      message_ = name + " is the only " + (pad ? "button" : "key") + " of \"" + std::string(Label(*owner)) +
                 "\": give that one another first.";
      return;
    }
    pending_ = name;
    pendingPad_ = pad;
    mode_ = Mode::Confirm;
    message_ = name + " is \"" + std::string(Label(*owner)) + "\" now. Move it? Enter or A: yes; any other: no.";
    return;
  }
  std::optional<std::size_t> previous;
  const platform::BindOutcome outcome =
      pad ? bindings.BindButton(command, name, &previous) : bindings.BindKey(command, name, &previous);
  switch (outcome) {
    case platform::BindOutcome::Bound:
      message_ = name + " now: \"" + std::string(Label(command)) + "\"";
      if (previous) message_ += ", no longer \"" + std::string(Label(*previous)) + "\"";
      message_ += ".";
      break;
    case platform::BindOutcome::AlreadyThere:
      message_ = name + " is \"" + std::string(Label(command)) + "\" already.";
      break;
    case platform::BindOutcome::Reserved:
      message_ = name + " always quits; it cannot be bound to anything else.";
      break;
    case platform::BindOutcome::Unknown:
      message_ = "That " + std::string(pad ? "button" : "key") + " cannot be bound.";
      break;
    case platform::BindOutcome::WouldEmpty:
      message_ = name + " is the only one of another command.";
      break;
  }
}

void SetupScreen::Draw(platform::Kit& kit) const {
  kit.KitFillBox(platform::DrawMode::Set, kBlack, 0, 0, platform::kScreenWidth - 1, platform::kScreenHeight - 1);
  Text(kit, 2, 1, "Korvane - keys and buttons", kYellow);
  Text(kit, 2, 3, "Command", kGrey);
  Text(kit, kKeysColumn, 3, "Keys", kGrey);
  Text(kit, kPadColumn, 3, "Pad buttons", kGrey);
  for (int line = 0; line < kLines; ++line) {
    const bool chosen = line == line_;
    const int row = kListTop + line + (line >= kResetLine ? 1 : 0);
    const int colour = chosen ? kWhite : kGrey;
    const int background = chosen ? kBlue : kBlack;
    if (chosen) {
      kit.KitFillBox(platform::DrawMode::Set, kBlue, kCell, row * kRow, 79 * kCell - 1, (row + 1) * kRow - 1);
    }
    if (line < kResetLine) {
      const auto command = static_cast<std::size_t>(line);
      Text(kit, 2, row, Label(command), colour, background);
      Text(kit, kKeysColumn, row, Fit(Joined(settings_.bindings.keys[command]), kPadColumn - kKeysColumn - 2), colour,
           background);
      Text(kit, kPadColumn, row, Fit(Joined(settings_.bindings.buttons[command]), 78 - kPadColumn), colour, background);
    } else {
      Text(kit, 2, row, kEndLines[line - kResetLine], chosen ? kWhite : kYellow, background);
    }
  }
  const int help = kListTop + kLines + 2;
  Text(kit, 2, help, "Keyboard: Up/Down choose, Enter binds the next key or button pressed,", kGrey);
  Text(kit, 2, help + 1, "Backspace removes the oldest key, F5 resets, F10 saves, Esc leaves.", kGrey);
  Text(kit, 2, help + 2, "Pad: d-pad up/down choose, A binds, X removes the oldest button,", kGrey);
  Text(kit, 2, help + 3, "Y resets, Start saves, B leaves. Esc and Back+Start always quit the game.", kGrey);
  if (!message_.empty()) {
    const bool bad = message_.find("cannot") != std::string::npos || message_.find("only") != std::string::npos ||
                     message_.find("Not saved") != std::string::npos;
    Text(kit, 2, help + 5, Fit(message_, 76), mode_ == Mode::Choose ? (bad ? kRed : kGreen) : kYellow);
  }
}

int RunSetup(platform::Host& host, platform::Kit& kit, const std::function<void(bool)>& setCapture,
             platform::Settings settings, const std::string& path) {
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  SetupScreen screen(std::move(settings));
  setCapture(true);
  screen.Draw(kit);
  for (;;) {
    host.WaitForKey();
    std::string input = host.PollKey();
    if (input.empty()) continue;
    const SetupScreen::Outcome outcome = screen.Take(input);
    if (outcome == SetupScreen::Outcome::Leave) {
      std::cout << "korvane: the settings are unchanged\n";
      return 0;
    }
    if (outcome == SetupScreen::Outcome::Save) {
      const platform::FileResult written =
          platform::WriteSettingsFile(path, screen.Settings(), platform::Overwrite::Replace);
      if (written) {
        std::cout << "korvane: saved the settings to " << path << '\n';
        return 0;
      }
      std::cerr << "korvane: cannot write the settings '" << path << "': " << written.cause << '\n';
      screen.SetMessage("Not saved: " + written.cause);
    }
    screen.Draw(kit);
  }
}

}  // namespace korvane::setup
