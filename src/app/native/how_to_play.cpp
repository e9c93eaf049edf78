// The "How to play" card and its marker.
#include "app/native/how_to_play.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "files/windows_files.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <vector>

#include "app/native/text_screen.h"
#include "files/safe_file.h"

namespace korvane::app {

namespace {

// DrawCard fills one text screen from the top down, passing a row number from each part to the
// next, and marks the bindings that differ from the defaults. ShowCard draws that screen and holds
// it until a key comes. The marker functions find, test and make the empty file whose existence
// means the card has been shown. The columns below place the table of commands on the screen.
constexpr int kKeysColumn = 34;
constexpr std::size_t kKeysWidth = 19;
// The keys take columns 34 to 52, which leaves one blank before this column, so widening the keys
// means moving the pad's column too.
constexpr int kPadColumn = 54;
constexpr std::size_t kPadWidth = 24;
constexpr int kPromptRow = 33;  // the last whole row

// Pad buttons as a player reads them on the pad: "d-pad left", "stick up", "Back+A".
std::string ButtonWords(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"dpleft", "d-pad left"},
      {"dpright", "d-pad right"},
      {"dpup", "d-pad up"},
      {"dpdown", "d-pad down"},
      {"-leftx", "stick left"},
      {"+leftx", "stick right"},
      {"-lefty", "stick up"},
      {"+lefty", "stick down"},
      {"leftshoulder", "L shoulder"},
      {"rightshoulder", "R shoulder"},
      {"a", "A"},
      {"b", "B"},
      {"x", "X"},
      {"y", "Y"},
      {"back", "Back"},
      {"start", "Start"},
      {"guide", "Guide"},
  };
  // Back as a held button is cut off and the rest looked up by the same function: back+a gives
  // Back+A. Plain back has no plus and is found in the table.
  if (name.starts_with("back+")) return "Back+" + ButtonWords(name.substr(5));
  for (const auto& [button, words] : kWords) {
    if (button == name) return std::string(words);
  }
  // A name the table does not know is shown as it is, so a binding never disappears from the card.
  return std::string(name);
}

std::string Listed(const std::vector<std::string>& names, bool buttons) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += buttons ? ButtonWords(name) : name;
  }
  return text;
}

// Whether a command's list is not the one it has by default.
bool Changed(const std::vector<std::string>& names, std::span<const std::string_view> defaults) {
  // The length test also keeps defaults[i] in range below. Order counts: the same names in another
  // order are a change.
  if (names.size() != defaults.size()) return true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != defaults[i]) return true;
  }
  return false;
}

// Writes the wrapped paragraph from `row` on and returns the row after it; rows past the
// prompt's are left out.
int Paragraph(platform::Kit& kit, int row, std::string_view text, int colour) {
  for (const std::string& line : Wrap(text, kWidth)) {
    // The last row a paragraph may use is 31, which keeps row 32 blank above the prompt.
    if (row >= kPromptRow - 1) break;
    Text(kit, kLeft, row++, line, colour);
  }
  return row;
}

}  // namespace

void DrawCard(platform::Kit& kit, const input::Bindings& bindings, std::string_view savePath) {
  BeginTextScreen(kit);
  Text(kit, kLeft, 1, "Korvane - how to play", kYellow);
  int row = Paragraph(kit, 3,
                      "Line up three equal gems in a row, a column or a diagonal: they flash, score and vanish, "
                      "and the gems above them fall. Cascades pay: the n-th triple after a landing scores n "
                      "times more.",
                      kWhite);
  ++row;
  Text(kit, kLeft, row, "What it does", kGrey);
  Text(kit, kKeysColumn, row, "Keys", kGrey);
  Text(kit, kPadColumn, row, "Pad buttons", kGrey);
  ++row;
  // The commands of play first, Quit last.
  const auto commands = input::BindableCommands();
  bool anyChanged = false;
  for (std::size_t n = 1; n <= input::kCommandCount; ++n) {
    // With a count of 3, n runs 1, 2, 3 and i runs 1, 2, 0, so the command at index 0 comes last.
    // The same i reads the commands, the keys and the buttons, so all three must be in one order.
    const std::size_t i = n % input::kCommandCount;
    const input::BindableCommand& command = commands[i];
    const bool keysChanged = Changed(bindings.keys[i], command.defaultKeys);
    const bool buttonsChanged = Changed(bindings.buttons[i], command.defaultButtons);
    anyChanged = anyChanged || keysChanged || buttonsChanged;
    Text(kit, kLeft, row, command.label, kGrey);
    // The star is added before the text is fitted, so it counts towards the width of the column.
    Text(kit, kKeysColumn, row, Fit(Listed(bindings.keys[i], false) + (keysChanged ? " *" : ""), kKeysWidth),
         keysChanged ? kYellow : kWhite);
    Text(kit, kPadColumn, row, Fit(Listed(bindings.buttons[i], true) + (buttonsChanged ? " *" : ""), kPadWidth),
         buttonsChanged ? kYellow : kWhite);
    ++row;
  }
  Text(kit, kLeft, row, "Alt+Enter or F11: fullscreen.", kGrey);
  if (anyChanged) Text(kit, kKeysColumn, row, "* changed by your settings", kYellow);
  row += 2;
  Text(kit, kLeft, row++, "The panel at the right of the board:", kGrey);
  // The panel's own words, in its own letters (code page 437: 0xA0 is a with an acute).
  const std::pair<std::string_view, std::string_view> kPanel[] = {
      {"pont", "your points"}, {"l\xA0nc", "the triples found"}, {"\xA0tlag", "the average points per triple"}};
  // The hex escapes above end where they should because n and t are not hex digits; a letter from
  // a to f right after one would become part of it.
  for (const auto& [word, meaning] : kPanel) {
    Text(kit, kLeft + 2, row, word, kWhite);
    Text(kit, kLeft + 9, row++, meaning, kGrey);
  }
  row = Paragraph(kit, row + 1,
                  "Nothing falls by itself and there is no timer: take your time. There is no end either: the "
                  "game goes on until you quit. When the middle column is full, each new piece lands over the "
                  "gems there.",
                  kWhite);
  row = Paragraph(kit, row + 1, "Saves go to " + std::string(savePath) + " (one save, replaced by the next).", kGrey);
  // No row is skipped before this line, so it follows directly on the line about saves.
  Paragraph(kit, row, "Your keys and buttons: korvane --setup. This card: korvane --how-to-play.", kGrey);
  const std::string_view prompt = "Press any key or button to go on.";
  // The size is cast before the subtraction to keep the sum signed. The row is fixed, so the
  // prompt appears however long the text above is.
  Text(kit, (kColumns - static_cast<int>(prompt.size())) / 2, kPromptRow, prompt, kGreen);
}

void ShowCard(platform::Host& host, platform::Kit& kit, const input::Bindings& bindings, std::string_view savePath) {
  DrawCard(kit, bindings, savePath);
  platform::FlushAndWaitForKey(host);
  // Keys still queued when the wait ends would otherwise go to whatever screen comes next.
  host.FlushKeys();
}

std::string CardMarkerPath(const char* xdgStateHome, const char* home) {
  // A variable that is unset, empty or relative is passed over for the next choice. With neither
  // usable the path is empty, and MarkCardShown then returns false.
  auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
  if (absolute(xdgStateHome)) return std::string(xdgStateHome) + "/korvane/how-to-play-shown";
  if (absolute(home)) return std::string(home) + "/.local/state/korvane/how-to-play-shown";
  return {};
}

bool CardShown(const std::string& markerPath) {
  std::error_code error;
  // symlink_status looks at the link itself, so even a link to nothing counts as shown. With the
  // error code a failed lookup does not throw but counts as not shown.
  return std::filesystem::exists(std::filesystem::symlink_status(markerPath, error));
}

bool MarkCardShown(const std::string& markerPath) {
  if (markerPath.empty()) return false;
  if (CardShown(markerPath)) return true;
  // An empty file made new through the safe writer (its folder 0700 when made): nothing at the
  // path is ever opened, followed or emptied.
  files::SafeWrite how;
  // Without a sync the marker may be lost in a crash, which costs no more than the card being
  // shown once more.
  how.durability = files::Durability::Unsynced;
  how.existing = files::Existing::Refuse;
  how.folders = files::Folders::MakeMissing;
  const platform::FileResult made = files::WriteFileSafely(markerPath, {}, how);
  // Another process can make the marker between the check above and this write, and that counts as
  // success. The test compares the writer's message word for word, so the two texts have to stay
  // the same.
  return made || made.cause == "it exists already";
}

}  // namespace korvane::app
