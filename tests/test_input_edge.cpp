// The input edge: the pad's Back chords and stick thresholds, looked at as the browser looks at
// a pad (its standard layout's buttons, the left stick's x), the keys and capture.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "input/edge.h"
#include "input/keys.h"

namespace korvane::input {
namespace {

using input::KeyFromName;

// The standard layout's buttons by the names the cases use.
const std::map<std::string, int> kButtons = {{"A", 0},      {"B", 1},    {"X", 2},   {"Y", 3},     {"LB", 4},
                                             {"RB", 5},     {"LT", 6},   {"RT", 7},  {"Back", 8},  {"Start", 9},
                                             {"LS", 10},    {"RS", 11},  {"Up", 12}, {"Down", 13}, {"Left", 14},
                                             {"Right", 15}, {"Home", 16}};

// Looks at one pad: each look names the buttons held then, and the stick's x ("x=0.9"). Gives
// the keys each look queued, by their names in the key table, space-separated.
std::vector<std::string> Looks(std::initializer_list<std::string_view> looks,
                               const input::Bindings& bindings = input::Bindings::Defaults()) {
  input::KeyQueue queue;
  InputEdge edge(queue);
  edge.SetBindings(bindings);
  std::vector<std::string> keys;
  for (std::string_view look : looks) {
    std::istringstream words{std::string(look)};
    std::uint32_t held = 0;
    double x = 0;
    for (std::string word; words >> word;) {
      if (word.starts_with("x=")) {
        x = std::stod(word.substr(2));
      } else {
        held |= std::uint32_t{1} << kButtons.at(word);
      }
    }
    edge.PadLook(0, held, static_cast<int>(std::lround(x * 32767)));
    std::string names;
    for (std::string key = queue.Pop(); !key.empty(); key = queue.Pop()) {
      if (!names.empty()) names += ' ';
      names += input::NameOfKey(key).value_or("?");
    }
    keys.push_back(names);
  }
  return keys;
}

using Keys = std::vector<std::string>;

TEST(InputEdgeTest, EachButtonGivesItsKeyOnceWhenItGoesDown) {
  const std::pair<const char*, const char*> cases[] = {
      {"Left", "Left"},   {"Right", "Right"}, {"Down", "Down"}, {"A", "Down"},    {"Up", "Up"},
      {"B", "Up"},        {"Y", "h"},         {"LB", "F1"},     {"RB", "F2"},     {"X", "Enter"},
      {"Start", "Enter"}, {"LT", "Enter"},    {"RS", "Enter"},  {"Home", "Enter"}};
  for (const auto& [button, key] : cases) {
    EXPECT_EQ(Looks({button, button, ""}), (Keys{key, "", ""})) << button;
  }
}

TEST(InputEdgeTest, BackWithABOrStartSavesLoadsOrEndsAndBackAloneIsEnterOnRelease) {
  EXPECT_EQ(Looks({"Back", "Back A", "Back", ""}), (Keys{"", "s", "", ""}));
  EXPECT_EQ(Looks({"Back", "Back B", "", ""}), (Keys{"", "l", "", ""}));
  EXPECT_EQ(Looks({"Back", "Back Start", "Back", ""}), (Keys{"", "Esc", "", ""}));
  EXPECT_EQ(Looks({"Back", "Back", ""}), (Keys{"", "", "Enter"}));
  // A button Back does not combine with keeps its own key, and Back alone still gives Enter.
  EXPECT_EQ(Looks({"Back", "Back Y", "Back", ""}), (Keys{"", "h", "", "Enter"}));
  // A held before Back is a plain Down; Back then A again is a save.
  EXPECT_EQ(Looks({"A", "A Back", "Back", "Back A", ""}), (Keys{"Down", "", "", "s", ""}));
}

TEST(InputEdgeTest, TheStickMovesOncePerPushAndAgainOnlyAfterComingBackToTheMiddle) {
  EXPECT_EQ(Looks({"x=0.9", "x=1", "x=0.3", "x=0.9", "x=0.1", "x=0.6"}), (Keys{"Right", "", "", "", "", "Right"}));
  EXPECT_EQ(Looks({"x=-0.6", "x=0.6", "x=0", "x=-0.4", "x=-0.5"}), (Keys{"Left", "Right", "", "", "Left"}));
  // The thresholds themselves: pushed at 16000, back in the middle below 8000.
  input::KeyQueue queue;
  InputEdge edge(queue);
  for (int value : {15999, 16000, 8000, 16000, 7999, 16000}) edge.PadAxis(1, "leftx", value);
  EXPECT_EQ(queue.Size(), 2u);
}

TEST(InputEdgeTest, TwoButtonsGoingDownInTheSameLookGiveBothKeys) {
  EXPECT_EQ(Looks({"Left Y", ""}), (Keys{"h Left", ""}));
}

// Capture takes the keys and buttons themselves, every Back combination as one, bound or
// not, and nothing reaches the game; what was held when it began does not count.
TEST(InputEdgeTest, CaptureGivesNamesOfItsOwnAndSendsNothing) {
  input::KeyQueue queue;
  InputEdge edge(queue);
  edge.PadLook(0, 1u << 0, 0);  // A held before the capture
  queue.Flush();
  edge.SetCapture(true);
  edge.PadLook(0, 1u << 0, 0);                             // still held: only noted
  edge.PadLook(0, (1u << 0) | (1u << 8), 0);               // Back
  edge.PadLook(0, (1u << 0) | (1u << 8) | (1u << 10), 0);  // Back + left stick's button
  edge.Key("KP4", "4");
  edge.Key("Esc", input::kKeyEscape);
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(edge.TakeCaptured(), (Captured{Captured::Device::Pad, "back+leftstick"}));
  EXPECT_EQ(edge.TakeCaptured(), (Captured{Captured::Device::Key, "KP4"}));
  EXPECT_EQ(edge.TakeCaptured(), (Captured{Captured::Device::Key, "Esc"}));
  EXPECT_EQ(edge.TakeCaptured(), std::nullopt);
  edge.SetCapture(false);
  edge.Key("Left", input::kKeyLeft);
  EXPECT_EQ(queue.Pop(), input::kKeyLeft);
}

// Keys by name, as scripts and the page give them, through the player's bindings; a keypad key
// unbound types its character.
TEST(InputEdgeTest, NamedKeysGoThroughTheBindings) {
  input::KeyQueue queue;
  InputEdge edge(queue);
  input::Bindings bindings = input::Bindings::Defaults();
  bindings.keys[*input::CommandByName("left")] = {"a"};
  edge.SetBindings(bindings);
  for (const char* name : {"a", "Left", "KP4", "Esc", "S"}) EXPECT_TRUE(edge.NamedKey(name)) << name;
  EXPECT_FALSE(edge.NamedKey("Nope"));
  const Keys sent = {input::kKeyLeft, input::kKeyEnter, "4", input::kKeyEscape, "S"};
  for (const std::string& key : sent) EXPECT_EQ(queue.Pop(), key);
  EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace korvane::input
