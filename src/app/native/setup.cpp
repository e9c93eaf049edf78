// The setup screen's list, its keys and buttons, and its drawing.
#include "app/native/setup.h"

#include <iostream>

#include "app/native/text_screen.h"
#include "input/bindings.h"

namespace korvane::app {

namespace {

constexpr int kListTop = 5;  // the text row of the first command
constexpr int kKeysColumn = 34;
constexpr int kPadColumn = 58;

// In the order of kResetLine, kSaveLine and kLeaveLine: Draw picks the text by line - kResetLine,
// so the two must change together.
const char* const kEndLines[] = {"Reset to defaults", "Save and leave", "Leave without saving"};
// The commands fill the lines before this one, so a line_ below kResetLine is itself the index of
// a command in the bindings.
constexpr int kResetLine = static_cast<int>(input::kCommandCount);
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

std::string_view Label(std::size_t command) { return input::BindableCommands()[command].label; }

// The comparison is exact, capitals included, which is why callers list both "y" and "Y".
bool IsAny(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace

// The mode decides what an input means: a move in the list, the name to bind, or the answer to a
// question. The screen itself never writes the file; it hands RunSetup an outcome to act on.
SetupScreen::Outcome SetupScreen::Take(const input::Captured& input) {
  const bool pad = input.device == input::Captured::Device::Pad;
  const std::string_view name = input.name;
  switch (mode_) {
    case Mode::Choose:
      return Choose(pad, name);
    case Mode::Capture:
      Capture(pad, name);
      return Outcome::Stay;
    case Mode::Start:
      // Anything but a yes quits, Esc included. The mode stays Start, as RunSetup ends on either
      // outcome.
      return (!pad && IsAny(name, {"Enter", "KPEnter", "y", "Y"})) || (pad && name == "a") ? Outcome::Play
                                                                                           : Outcome::Quit;
    case Mode::Confirm:
      mode_ = Mode::Choose;
      if ((!pad && IsAny(name, {"Enter", "y", "Y"})) || (pad && name == "a")) {
        // The device is the one remembered with the question, not the one that answered: a key
        // waiting to be moved can be confirmed with the pad's A and is still bound as a key.
        Bind(pendingPad_, pending_, true);
      } else {
        message_ = "Not moved: " + pending_ + " stays where it was.";
      }
      return Outcome::Stay;
  }
  return Outcome::Stay;
}

SetupScreen::Outcome SetupScreen::Choose(bool pad, std::string_view name) {
  // A message lasts until the next input in the list; the branches below then set their own.
  message_.clear();
  if (pad ? IsAny(name, {"dpup", "-lefty"}) : IsAny(name, {"Up", "KP8"})) {
    line_ = (line_ + kLines - 1) % kLines;
  } else if (pad ? IsAny(name, {"dpdown", "+lefty"}) : IsAny(name, {"Down", "KP2"})) {
    line_ = (line_ + 1) % kLines;
  } else if (pad ? name == "b" : name == "Esc") {
    return Outcome::Leave;
  } else if (pad ? name == "start" : name == "F10") {
    return Outcome::Save;
  } else if (pad ? name == "leftshoulder" : name == "F3") {
    // The game's lines said aloud (--speak), kept with the keys when the settings are saved.
    settings_.speak = !settings_.speak.value_or(false);
    message_ = std::string("Speech ") + (*settings_.speak ? "on" : "off") + ". Save to keep it.";
  } else if (pad ? name == "y" : name == "F5") {
    settings_.bindings = input::Bindings::Defaults();
    message_ = "Every key and button is back to its default. Save to keep them.";
  } else if (pad ? name == "x" : IsAny(name, {"Backspace", "Del"})) {
    if (line_ < kResetLine) {
      auto& list = pad ? settings_.bindings.buttons[static_cast<std::size_t>(line_)]
                       : settings_.bindings.keys[static_cast<std::size_t>(line_)];
      // The oldest goes, so binding a new key and then removing one moves the command over.
      // Quit's list starts with Esc (Back+Start), which never goes.
      const std::size_t first = line_ == static_cast<int>(input::kQuitCommand) ? 1 : 0;
      // For Quit with Esc and one more key, first is 1 and the other key goes. With Esc alone the
      // size is 1, so nothing is erased and index 1 is never read past the end.
      if (list.size() > 1) {
        // The message is built before the erase, while list[first] still names the entry that
        // goes.
        message_ = "Removed " + list[first] + " from \"" + std::string(Label(static_cast<std::size_t>(line_))) + "\".";
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(first));
      } else {
        message_ = "Every command keeps at least one " + std::string(pad ? "button" : "key") + ".";
      }
    }
  } else if (pad ? name == "a" : IsAny(name, {"Enter", "KPEnter", "Space"})) {
    if (line_ == kResetLine) {
      // The line acts as if its shortcut had been pressed. The mode is still Choose, so Take comes
      // back to the defaults branch above and the reset is written only once.
      return Take({pad ? input::Captured::Device::Pad : input::Captured::Device::Key, pad ? "y" : "F5"});
    }
    if (line_ == kSaveLine) return Outcome::SaveAndLeave;
    if (line_ == kLeaveLine) return Outcome::Leave;
    // From here the next input is a name to bind, even one that moves or chooses in the list, such
    // as Up or Enter.
    mode_ = Mode::Capture;
    message_ =
        "Press a key or a button for \"" + std::string(Label(static_cast<std::size_t>(line_))) + "\" (Esc: cancel).";
  }
  return Outcome::Stay;
}

void SetupScreen::AskToStart(const std::string& before) {
  mode_ = Mode::Start;
  message_ = (before.empty() ? "" : before + " ") + "Start the game now? Enter or A: yes; any other key or button: no.";
}

// The device of the input decides whether a key or a button is bound, whichever of them opened the
// capture. Only the keyboard's Esc cancels; every pad input goes on to Bind.
void SetupScreen::Capture(bool pad, std::string_view name) {
  // Set before Bind, which may change the mode to Confirm; set afterwards, it would wipe out the
  // question.
  mode_ = Mode::Choose;
  if (!pad && name == "Esc") {
    message_ = "Nothing changed.";
    return;
  }
  Bind(pad, std::string(name), false);
}

// Binds a name to the chosen command, in two passes when another command has it: the first stores
// the name and asks, the second comes from Take with confirmed set. line_ must be a command's
// line, and it cannot move in between, since only Choose changes it.
void SetupScreen::Bind(bool pad, const std::string& name, bool confirmed) {
  const auto command = static_cast<std::size_t>(line_);
  input::Bindings& bindings = settings_.bindings;
  const std::optional<std::size_t> owner = pad ? bindings.CommandOfButton(name) : bindings.CommandOfKey(name);
  // A reserved name skips the question about moving it, and goes straight to the bindings, whose
  // outcome picks the message.
  const bool reserved = name == (pad ? input::kReservedButton : input::kReservedKey);
  if (owner && *owner != command && !confirmed && !reserved) {
    const auto& list = pad ? bindings.buttons[*owner] : bindings.keys[*owner];
    // Moving the name would leave its owner with an empty list, so this is refused without asking.
    // With two keys on the owner, the question below is asked instead.
    if (list.size() == 1 && *owner != input::kQuitCommand) {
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
  // Stays empty unless the binding reports a command that lost the name; only then does the
  // message mention it.
  std::optional<std::size_t> previous;
  const input::BindOutcome outcome =
      pad ? bindings.BindButton(command, name, &previous) : bindings.BindKey(command, name, &previous);
  switch (outcome) {
    case input::BindOutcome::Bound:
      message_ = name + " now: \"" + std::string(Label(command)) + "\"";
      if (previous) message_ += ", no longer \"" + std::string(Label(*previous)) + "\"";
      message_ += ".";
      break;
    case input::BindOutcome::AlreadyThere:
      message_ = name + " is \"" + std::string(Label(command)) + "\" already.";
      break;
    case input::BindOutcome::Reserved:
      message_ = name + " always quits; it cannot be bound to anything else.";
      break;
    case input::BindOutcome::Unknown:
      message_ = "That " + std::string(pad ? "button" : "key") + " cannot be bound.";
      break;
    case input::BindOutcome::WouldEmpty:
      message_ = name + " is the only one of another command.";
      break;
  }
}

void SetupScreen::Draw(platform::Kit& kit) const {
  // The whole screen is painted over each time, so nothing stays behind when a list or a message
  // gets shorter.
  kit.KitFillBox(platform::DrawMode::Set, kBlack, 0, 0, platform::kScreenWidth - 1, platform::kScreenHeight - 1);
  Text(kit, 2, 1, "Korvane - keys and buttons", kYellow);
  Text(kit, 2, 3, "Command", kGrey);
  Text(kit, kKeysColumn, 3, "Keys", kGrey);
  Text(kit, kPadColumn, 3, "Pad buttons", kGrey);
  for (int line = 0; line < kLines; ++line) {
    const bool chosen = line == line_;
    // The three end lines sit one row lower, which leaves a blank row between them and the
    // commands.
    const int row = kListTop + line + (line >= kResetLine ? 1 : 0);
    const int colour = chosen ? kWhite : kGrey;
    const int background = chosen ? kBlue : kBlack;
    if (chosen) {
      kit.KitFillBox(platform::DrawMode::Set, kBlue, kCell, row * kRow, 79 * kCell - 1, (row + 1) * kRow - 1);
    }
    if (line < kResetLine) {
      const auto command = static_cast<std::size_t>(line);
      Text(kit, 2, row, Label(command), colour, background);
      // The keys get 58 - 34 - 2 = 22 columns, so two stay free before the buttons. The buttons
      // get 78 - 58 = 20, which ends them inside the blue bar.
      Text(kit, kKeysColumn, row, Fit(Joined(settings_.bindings.keys[command]), kPadColumn - kKeysColumn - 2), colour,
           background);
      Text(kit, kPadColumn, row, Fit(Joined(settings_.bindings.buttons[command]), 78 - kPadColumn), colour, background);
    } else {
      Text(kit, 2, row, kEndLines[line - kResetLine], chosen ? kWhite : kYellow, background);
    }
  }
  // One help for both: each action with its key and its pad button.
  const int help = kListTop + kLines + 2;
  Text(kit, kLeft, help, "Up/Down or d-pad: choose   Enter or A: bind   Backspace or X: remove oldest", kGrey);
  Text(kit, kLeft, help + 1, "F5 or Y: defaults   F10 or Start: save   Esc or B: leave", kGrey);
  Text(kit, kLeft, help + 2,
       std::string("F3 or left shoulder: speech, the game's lines said aloud (now ") +
           (settings_.speak.value_or(false) ? "on" : "off") + ")",
       kGrey);
  if (!message_.empty()) {
    // The colour is chosen by words in the message, so rewording a refusal in Bind or RunSetup can
    // turn it from red to green. Outside Choose the message is a question or a request, and is
    // yellow.
    const bool bad = message_.find("cannot") != std::string::npos || message_.find("only") != std::string::npos ||
                     message_.find("Not saved") != std::string::npos;
    const int colour = mode_ == Mode::Choose ? (bad ? kRed : kGreen) : kYellow;
    int row = help + 3;
    for (const std::string& line : Wrap(message_, kWidth)) {
      // A long message, such as one with a long path, is cut at the bottom of the screen.
      if (row >= kRows) break;
      Text(kit, kLeft, row++, line, colour);
    }
  }
}

// Draws, waits for one input, lets the screen take it, then acts on the outcome. The loop ends
// only through the question about starting the game, which both leaving and a successful
// save-and-leave lead to.
SetupEnd RunSetup(CaptureSource& source, platform::Kit& kit, files::Settings settings, const std::string& path) {
  BeginTextScreen(kit);
  SetupScreen screen(std::move(settings));
  source.SetCapture(true);
  screen.Draw(kit);
  bool saved = false;
  for (;;) {
    const input::Captured input = source.WaitCaptured();
    const SetupScreen::Outcome outcome = screen.Take(input);
    if (outcome == SetupScreen::Outcome::Play || outcome == SetupScreen::Outcome::Quit) {
      // Saved stays true after any successful save, so changes made later and then dropped do not
      // bring this line out.
      if (!saved) std::cout << "korvane: the settings are unchanged\n";
      source.SetCapture(false);
      return outcome == SetupScreen::Outcome::Play ? SetupEnd::Play : SetupEnd::Quit;
    }
    // Leaving does not end the loop: it puts the question, and the next input gives Play or Quit.
    if (outcome == SetupScreen::Outcome::Leave) screen.AskToStart("");
    if (outcome == SetupScreen::Outcome::Save || outcome == SetupScreen::Outcome::SaveAndLeave) {
      const platform::FileResult written = files::WriteSettingsFile(path, screen.Settings(), files::Overwrite::Replace);
      if (written) {
        saved = true;
        std::cout << "korvane: saved the settings to " << path << '\n';
        if (outcome == SetupScreen::Outcome::SaveAndLeave) {
          screen.AskToStart("Saved to " + path + ".");
        } else {
          screen.SetMessage("Saved to " + path + ".");
        }
      } else {
        std::cerr << "korvane: cannot write the settings '" << path << "': " << written.cause << '\n';
        // After a failed write the screen stays in the list even for save-and-leave, with the
        // changes still in memory, so the player can try again.
        screen.SetMessage("Not saved: " + written.cause);
      }
    }
    screen.Draw(kit);
  }
}

}  // namespace korvane::app
