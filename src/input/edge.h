// The input edge: every host feeds it the physical keys and pad buttons it sees, by name, and
// it applies the player's bindings, the pad's Back chords and stick thresholds, and the setup
// screen's capture, then pushes the key strings the game reads into the host's key queue.
// Each of these rules is written here once, for the window, the scripts and the browser.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/bindings.h"
#include "input/key_queue.h"

namespace korvane::input {

// What the setup screen captured: a key or a pad button, by the name a binding holds it.
struct Captured {
  enum class Device { Key, Pad };
  Device device = Device::Key;
  std::string name;
  bool operator==(const Captured&) const = default;
};

// One pad's Back chords and stick sides. Names are SDL's game controller names ("a", "back",
// "dpleft"; the axes "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger").
class PadChords {
 public:
  // A stick or trigger counts as pushed beyond this, and as back in the middle below
  // kStickRelease, so a stick resting near the edge does not repeat.
  static constexpr int kStickPush = 16000;
  static constexpr int kStickRelease = 8000;

  // Capture wants every Back combination as one, bound or not.
  enum class Combine { Bound, All };

  // What a button going down is called: Back is held for a combination and named only on its
  // release, alone; with Back held a button makes a combination ("back+a") when one is bound.
  std::optional<std::string> Down(std::string_view button, const Bindings& bindings, Combine combine);
  // Back going up, unused in a combination: "back".
  std::optional<std::string> Up(std::string_view button);
  // A stick or trigger gives a name ("-leftx", "+lefttrigger") once each time it is pushed
  // over to one side.
  std::optional<std::string> Axis(std::string_view axis, int value);

 private:
  bool backHeld_ = false;
  bool backUsed_ = false;
  // Per axis (leftx, lefty, rightx, righty, lefttrigger, righttrigger): -1 pushed down or
  // left, 0 in the middle, +1 up or right.
  std::array<int, 6> sides_{};
};

// The buttons of the browser's standard gamepad layout, by index, as SDL names them; "" for
// an index the layout has no button at.
std::string_view StandardPadButton(std::size_t index);

class InputEdge {
 public:
  explicit InputEdge(KeyQueue& queue) : queue_(queue) {}

  void SetBindings(const Bindings& bindings) { bindings_ = bindings; }
  const Bindings& CurrentBindings() const { return bindings_; }

  // While on, every key and button is captured by name instead of going to the game.
  void SetCapture(bool on);
  bool Capturing() const { return capture_; }
  // The oldest capture not yet taken.
  std::optional<Captured> TakeCaptured();
  bool HasCaptured() const { return !captured_.empty(); }

  // A key pressed: its name as bindings hold it ("a", "Left", "KP4") and the key string it
  // types when nothing binds it. True when it went to the queue or the capture.
  bool Key(std::string_view name, std::string_view ownKey);
  // A key by name alone, as a script or the page names it: a key of the table, one printable
  // character, or a keypad key typing its character (NumLock on). False for no such key.
  bool NamedKey(std::string_view name);

  // A pad's buttons and axes, by the host's number for the pad.
  bool PadDown(int pad, std::string_view button);
  bool PadUp(int pad, std::string_view button);
  bool PadAxis(int pad, std::string_view axis, int value);
  // A look at a pad with the browser's standard layout: which buttons are held (bit i for
  // button i) and where the left stick is. The buttons that changed go down and up in index
  // order, then the stick. The first look after a capture starts only notes what is held.
  void PadLook(int pad, std::uint32_t held, int leftX);
  void ForgetPad(int pad);

 private:
  bool Button(const std::string& name);

  KeyQueue& queue_;
  Bindings bindings_ = Bindings::Defaults();
  bool capture_ = false;
  std::vector<Captured> captured_;
  struct Pad {
    PadChords chords;
    std::uint32_t held = 0;
    bool noted = true;  // false: the next look only notes what is held (a capture began)
  };
  Pad& PadNumbered(int pad);
  std::vector<std::pair<int, Pad>> pads_;
};

}  // namespace korvane::input
