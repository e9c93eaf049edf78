// The input edge's rules: bindings, Back chords, stick thresholds and capture.
#include "input/edge.h"

#include <algorithm>
#include <iterator>

#include "input/keys.h"

namespace korvane::input {

std::optional<std::string> PadChords::Down(std::string_view button, const Bindings& bindings, Combine combine) {
  if (button == "back") {
    backHeld_ = true;
    backUsed_ = false;
    return std::nullopt;  // Back alone gives its name on release, so Back + A gives only one
  }
  if (button.empty()) return std::nullopt;
  if (backHeld_) {
    std::string combined = "back+";
    combined.append(button);
    if (combine == Combine::All || bindings.CommandOfButton(combined)) {
      backUsed_ = true;
      return combined;
    }
  }
  return std::string(button);
}

std::optional<std::string> PadChords::Up(std::string_view button) {
  if (button != "back" || !backHeld_) return std::nullopt;
  backHeld_ = false;
  if (backUsed_) return std::nullopt;
  return std::string("back");
}

std::optional<std::string> PadChords::Axis(std::string_view axis, int value) {
  static constexpr std::string_view kAxes[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
  const auto found = std::find(std::begin(kAxes), std::end(kAxes), axis);
  if (found == std::end(kAxes)) return std::nullopt;
  int& side = sides_[static_cast<std::size_t>(found - std::begin(kAxes))];
  if (value <= -kStickPush && side != -1) {
    side = -1;
    return std::string("-").append(axis);  // not "-" + ...: g++ 12 warns of an overlap there is not
  }
  if (value >= kStickPush && side != 1) {
    side = 1;
    return std::string("+").append(axis);
  }
  if (value > -kStickRelease && value < kStickRelease) side = 0;
  return std::nullopt;
}

std::string_view StandardPadButton(std::size_t index) {
  // The W3C standard mapping's order: the face buttons, shoulders, triggers, Back and Start,
  // the sticks' buttons, the d-pad, the guide button. The triggers are buttons there.
  static constexpr std::string_view kButtons[] = {
      "a",    "b",     "x",         "y",          "leftshoulder", "rightshoulder", "+lefttrigger", "+righttrigger",
      "back", "start", "leftstick", "rightstick", "dpup",         "dpdown",        "dpleft",       "dpright",
      "guide"};
  return index < std::size(kButtons) ? kButtons[index] : std::string_view("guide");
}

void InputEdge::SetCapture(bool on) {
  capture_ = on;
  captured_.clear();
  // What is held when a capture starts does not count: the next look at a pad starts it
  // afresh and only notes it.
  if (on) {
    for (auto& [number, pad] : pads_) pad.noted = false;
  }
}

std::optional<Captured> InputEdge::TakeCaptured() {
  if (captured_.empty()) return std::nullopt;
  Captured first = std::move(captured_.front());
  captured_.erase(captured_.begin());
  return first;
}

// A pad's button by name: captured, or its command's key (Enter when nothing binds it).
bool InputEdge::Button(const std::string& name) {
  if (capture_) {
    captured_.push_back({Captured::Device::Pad, name});
  } else {
    queue_.Push(bindings_.TranslateButton(name));
  }
  return true;
}

bool InputEdge::Key(std::string_view name, std::string_view ownKey) {
  if (capture_) {
    captured_.push_back({Captured::Device::Key, std::string(name)});
    return true;
  }
  queue_.Push(bindings_.TranslateKey(name, ownKey));
  return true;
}

bool InputEdge::NamedKey(std::string_view name) {
  if (capture_) {
    if (!IsBindableKey(name)) return false;
    captured_.push_back({Captured::Device::Key, std::string(name)});
    return true;
  }
  std::optional<std::string> key = bindings_.TranslateNamedKey(name);
  if (!key) return false;
  queue_.Push(std::move(*key));
  return true;
}

bool InputEdge::PadDown(int pad, std::string_view button) {
  const auto combine = capture_ ? PadChords::Combine::All : PadChords::Combine::Bound;
  std::optional<std::string> name = PadNumbered(pad).chords.Down(button, bindings_, combine);
  return name && Button(*name);
}

bool InputEdge::PadUp(int pad, std::string_view button) {
  std::optional<std::string> name = PadNumbered(pad).chords.Up(button);
  return name && Button(*name);
}

bool InputEdge::PadAxis(int pad, std::string_view axis, int value) {
  std::optional<std::string> name = PadNumbered(pad).chords.Axis(axis, value);
  if (!name) return false;
  // A stick or trigger nothing binds gives nothing, so a drifting stick never sends a key.
  if (!capture_ && !bindings_.CommandOfButton(*name)) return false;
  return Button(*name);
}

void InputEdge::PadLook(int pad, std::uint32_t held, int leftX) {
  Pad& state = PadNumbered(pad);
  if (!state.noted) {
    // Only what is held now, and where the stick is, are noted.
    state = Pad{};
    for (std::size_t i = 0; i < 32; ++i) {
      const std::uint32_t bit = std::uint32_t{1} << i;
      if ((held & bit) != 0) state.chords.Down(StandardPadButton(i), bindings_, PadChords::Combine::All);
    }
    state.held = held;
    state.chords.Axis("leftx", leftX);
    return;
  }
  for (std::size_t i = 0; i < 32; ++i) {
    const std::uint32_t bit = std::uint32_t{1} << i;
    const bool down = (held & bit) != 0, was = (state.held & bit) != 0;
    if (down && !was) PadDown(pad, StandardPadButton(i));
    if (!down && was) PadUp(pad, StandardPadButton(i));
  }
  state.held = held;
  PadAxis(pad, "leftx", leftX);
}

InputEdge::Pad& InputEdge::PadNumbered(int pad) {
  for (auto& [number, state] : pads_) {
    if (number == pad) return state;
  }
  return pads_.emplace_back(pad, Pad{}).second;
}

void InputEdge::ForgetPad(int pad) {
  std::erase_if(pads_, [pad](const auto& entry) { return entry.first == pad; });
}

}  // namespace korvane::input
