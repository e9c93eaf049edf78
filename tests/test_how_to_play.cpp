// The first five minutes: the "How to play" card, its marker, the settings notice, and the
// setup screen's words within the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/native/how_to_play.h"
#include "app/native/settings_notice.h"
#include "app/native/setup.h"
#include "app/native/text_screen.h"
#include "files/settings.h"
#include "golden.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "input/keys.h"

namespace korvane {
namespace {

// A captured key or button, written "key:NAME" or "pad:NAME".
input::Captured Input(std::string_view written) {
  // Both prefixes are four characters long, so substr(4) strips either one: "key:Ctrl+PgDn"
  // becomes the key "Ctrl+PgDn". A prefix other than "pad:" is not checked and counts as a key.
  const bool pad = written.starts_with("pad:");
  return {pad ? input::Captured::Device::Pad : input::Captured::Device::Key, std::string(written.substr(4))};
}

// A fresh folder under the build tree's test folder, removed afterwards.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    // The counter keeps two folders of one process apart, and the process id keeps test programs
    // running side by side apart.
    static int counter = 0;
    path = std::filesystem::current_path() /
           ("how-to-play-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // Process ids come round again, so a run that died early may have left a folder of this name.
    // Removing a path that does not exist is no error.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Scratch() {
    // The overload with an error code does not throw on a file system error; an exception leaving
    // a destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Only text for the card to show. It is fixed so that the golden picture does not change with the
// home folder of whoever runs the test.
constexpr std::string_view kSavePath = "/home/player/.local/share/korvane/korvane.sav";

struct Drawn {
  platform::Screen screen;
  hosts::headless::HeadlessHost host{{}, 0.0};
  // The kit is built from the other two members, and members are initialised in the order they are
  // declared, so it must stay last.
  platform::Kit kit{screen, host};
};

// The palette indices of one text row between two columns.
std::vector<int> ColoursOf(const platform::Screen& screen, int row, int firstColumn, int lastColumn) {
  // A text cell is 8 by 14 pixels and the last column is exclusive: row 8, columns 34 to 53, is y
  // 112 to 125 and x 272 to 423. Index 0 is skipped as background and each other index is listed
  // once, in the order first met. An empty result therefore means nothing is drawn there, and a
  // single entry means no second colour is mixed in.
  std::vector<int> colours;
  for (int y = row * 14; y < row * 14 + 14; ++y) {
    for (int x = firstColumn * 8; x < lastColumn * 8; ++x) {
      const int c = screen.Pixel(x, y);
      if (c != 0 && std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
  }
  return colours;
}

TEST(HowToPlayTest, TheCardShowsTheDefaultKeysThePanelAndWhereTheGameSaves) {
  Drawn drawn;
  app::DrawCard(drawn.kit, input::Bindings::Defaults(), kSavePath);
  // The named areas are whole text rows of 14 pixels: the keys are rows 7 to 18 (98 / 14 = 7, 168
  // / 14 = 12 rows), the panel rows 20 to 23, the saves rows 29 to 31. If the card's rows move,
  // these numbers must move with them.
  testing::ExpectMatchesGolden(
      testing::CropScreen(drawn.screen, 0, 0, 640, 480), "how-to-play.png",
      {{"the keys", 0, 98, 640, 168}, {"the panel", 0, 280, 640, 56}, {"the saves", 0, 406, 640, 42}});
}

TEST(HowToPlayTest, AReboundKeyShowsAsRebound) {
  input::Bindings bindings = input::Bindings::Defaults();
  // If the binding were refused, both cards would be drawn from the same keys and the comparison
  // would mean nothing, so the test stops here.
  ASSERT_EQ(bindings.BindKey(*input::CommandByName("left"), "a"), input::BindOutcome::Bound);
  Drawn plain, rebound;
  app::DrawCard(plain.kit, input::Bindings::Defaults(), kSavePath);
  app::DrawCard(rebound.kit, bindings, kSavePath);
  // "Move the piece left" is the first command row, row 8; its keys in yellow, with a mark.
  EXPECT_EQ(ColoursOf(plain.screen, 8, 34, 53), std::vector<int>{app::kWhite});
  EXPECT_EQ(ColoursOf(rebound.screen, 8, 34, 53), std::vector<int>{app::kYellow});
  // The other commands' keys stay white, and the footnote says what yellow means.
  EXPECT_EQ(ColoursOf(rebound.screen, 9, 34, 53), std::vector<int>{app::kWhite});
  // Row 18 is where the footnote goes. With the default keys it must be empty, so the note appears
  // only when there is a yellow key to explain.
  EXPECT_TRUE(ColoursOf(plain.screen, 18, 34, 78).empty());
  EXPECT_EQ(ColoursOf(rebound.screen, 18, 34, 78), std::vector<int>{app::kYellow});
}

TEST(HowToPlayTest, AnyKeyGoesOnAndIsNotSeenAfterTheCard) {
  platform::Screen screen;
  // Both keys come from one script, so the last wait can give Enter only if the card used up x and
  // no more.
  hosts::headless::HeadlessHost host(0.0, hosts::headless::StreamKeyScript("x Enter"));
  platform::Kit kit(screen, host);
  app::ShowCard(host, kit, input::Bindings::Defaults(), kSavePath);
  // x went on past the card; the next key the game waits for is Enter.
  EXPECT_EQ(platform::FlushAndWaitForKey(host), input::kKeyEnter);
}

TEST(HowToPlayTest, TheMarkerLivesInTheStateFolderAndIsMadeOnce) {
  // The first folder, the state folder, is used only when it is absolute. A relative or null one
  // gives way to .local/state under the second, the home folder.
  EXPECT_EQ(app::CardMarkerPath("/state", "/home/p"), "/state/korvane/how-to-play-shown");
  EXPECT_EQ(app::CardMarkerPath("relative", "/home/p"), "/home/p/.local/state/korvane/how-to-play-shown");
  EXPECT_EQ(app::CardMarkerPath(nullptr, "/home/p"), "/home/p/.local/state/korvane/how-to-play-shown");
  EXPECT_EQ(app::CardMarkerPath(nullptr, nullptr), "");
  EXPECT_EQ(app::CardMarkerPath("", "here"), "");

  Scratch scratch;
  // Only the scratch folder exists so far, so marking the card has to make both "state" and
  // "korvane" on the way to the marker.
  const std::string marker = app::CardMarkerPath((scratch.path / "state").c_str(), nullptr);
  EXPECT_FALSE(app::CardShown(marker));
  ASSERT_TRUE(app::MarkCardShown(marker));
  EXPECT_TRUE(app::CardShown(marker));
  EXPECT_TRUE(app::MarkCardShown(marker));  // a second time: still there, nothing to do
  // The folder must be open to its owner alone, mode 0700. The mask keeps just the nine read,
  // write and execute bits, so a set-group-ID bit inherited from the parent folder does not fail
  // the test.
  EXPECT_EQ(std::filesystem::status(scratch.path / "state" / "korvane").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_FALSE(app::MarkCardShown(""));
}

TEST(HowToPlayTest, TheMarkerIsNeverWrittenThroughALink) {
  Scratch scratch;
  std::filesystem::create_directories(scratch.path / "korvane");
  const std::filesystem::path target = scratch.path / "elsewhere";
  // The target is never created, so the link dangles. A check that follows links would find
  // nothing there and take the card as not yet shown.
  std::filesystem::create_symlink(target, scratch.path / "korvane" / "how-to-play-shown");
  const std::string marker = app::CardMarkerPath(scratch.path.c_str(), nullptr);
  // A link there counts as shown; the file it points to is never made.
  EXPECT_TRUE(app::CardShown(marker));
  EXPECT_TRUE(app::MarkCardShown(marker));
  // symlink_status looks at the path itself and does not follow it, so even a link made at the
  // target would be noticed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
}

// The notice's words for a settings file, as a player sees them.
std::vector<std::string> NoticeText(const std::vector<std::string>& warnings) {
  std::vector<std::string> text;
  // Lines without text are only spacing on the screen. They are dropped here so that the cases
  // list words alone, but they still count towards the height checked in the parameterised test.
  for (const app::NoticeLine& line : app::NoticeLines(app::Problems(warnings, "korvane.toml"), "korvane.toml")) {
    if (!line.text.empty()) text.push_back(line.text);
  }
  return text;
}

struct NoticeCase {
  // This also becomes the end of the test's name, through the lambda that closes the suite.
  // GoogleTest needs it to be unique and made of letters, digits and underscores.
  const char* name;
  // The text of the settings file itself, not a path; the name shown in messages is passed to
  // ParseSettings separately.
  const char* file;
  std::vector<std::string> lines;  // every line with text, in order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NoticeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

class SettingsNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(SettingsNoticeTest, SaysTheLineWhatIsWrongAndWhatHolds) {
  const NoticeCase& c = GetParam();
  const files::SettingsRead read = files::ParseSettings(c.file, "korvane.toml");
  const std::vector<std::string> text = NoticeText(read.warnings);
  EXPECT_EQ(text, c.lines);
  // Spacing lines are counted here too. At 14 pixels a row, a screen of 480 holds 34 whole rows,
  // so 33 lines still fit.
  EXPECT_LE(app::NoticeLines(app::Problems(read.warnings, "korvane.toml"), "korvane.toml").size(), 33u);
  for (const std::string& line : text) EXPECT_LE(line.size(), app::kWidth) << line;
}

// The leading spaces are part of the line and are compared with it, so moving the prompt sideways
// changes every expected notice.
const std::string kPrompt = "                      Press any key or button to go on.";
// This ending goes with files that were read and lost only single entries; kDefaults goes with
// files that could not be parsed or read, where nothing in them is used.
const std::vector<std::string> kHolds = {"Everything else in the file holds. Put it right in any text editor, or let",
                                         "the setup screen write a new one: korvane --setup."};
const std::vector<std::string> kDefaults = {"Until the file is put right, the defaults hold. Put it right in any text",
                                            "editor, or let the setup screen write a new one: korvane --setup."};

// The lines, then the closing ones and the prompt.
std::vector<std::string> Then(std::vector<std::string> lines, const std::vector<std::string>& closing) {
  lines.insert(lines.end(), closing.begin(), closing.end());
  lines.push_back(kPrompt);
  return lines;
}

// Lines and columns count from 1. In left = ["Lfet", "a"] the bracket is column 8 and the quote of
// the wrong name column 9. In the last case one wrong name makes two problems: 'escape' is
// reported at its own column 10, and since it was the only key given, the array at column 9 is
// reported for leaving cycle without a key. With 'rigth' and scale that makes 4. Expected texts
// are split where the notice wraps them, so a changed message may move the breaks.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsNoticeTest,
    ::testing::Values(
        NoticeCase{"AMisspeltKeyGetsTheNearestName", "[keys]\nleft = [\"Lfet\", \"a\"]\n",
                   Then({"Korvane - a problem with the settings", "File: korvane.toml",
                         "Line 2, column 9: Unknown key 'Lfet' for left, ignored (did you mean Left?)."},
                        kHolds)},
        NoticeCase{"AMissingBracketPointsAtTheLineThatOpenedIt", "[keys]\nleft = [\"a\", \"Left\"\nright = [\"d\"]\n",
                   Then({"Korvane - a problem with the settings", "File: korvane.toml",
                         "Line 3, column 1: Error while parsing array: expected comma or closing ']',",
                         "saw 'r' (look at line 2: a bracket opened there is not closed); the file is",
                         "not used, the defaults hold."},
                        kDefaults)},
        NoticeCase{"AMissingHeaderBracketIsOnItsOwnLine", "[keys\nleft = [\"a\"]\n",
                   Then({"Korvane - a problem with the settings", "File: korvane.toml",
                         "Line 1, column 6: Error while parsing table header: expected ']', saw '\\n';",
                         "the file is not used, the defaults hold."},
                        kDefaults)},
        NoticeCase{"ABracketOpenOverSeveralLines", "[keys]\nleft = [\n  \"a\",\n\n# the arrow\nright = [\"d\"]\n",
                   Then({"Korvane - a problem with the settings", "File: korvane.toml",
                         "Line 6, column 1: Error while parsing value: could not determine value type",
                         "(look at line 2: a bracket opened there is not closed); the file is not",
                         "used, the defaults hold."},
                        kDefaults)},
        NoticeCase{
            "SeveralProblemsEachWithTheirLine", "[keys]\nrigth = [\"d\"]\ncycle = [\"escape\"]\n[options]\nscale = 0\n",
            Then({"Korvane - 4 problems with the settings", "File: korvane.toml",
                  "Line 2, column 1: Unknown command 'rigth' in [keys], ignored (did you mean", "right?).",
                  "Line 3, column 10: Unknown key 'escape' for cycle, ignored (did you mean", "Esc?).",
                  "Line 3, column 9: Cycle would have no key at all; the binding is refused and", "it keeps its keys.",
                  "Line 5, column 9: Scale must be a whole number from 1 to 16; the default", "holds."},
                 kHolds)}),
    [](const ::testing::TestParamInfo<NoticeCase>& param) { return std::string(param.param.name); });

TEST(SettingsNoticeTest, AMisspeltKeyKeepsTheLinesOtherBindings) {
  const files::SettingsRead read = files::ParseSettings("[keys]\nleft = [\"Lfet\", \"a\"]\n", "korvane.toml");
  // The good name survives alone: the line replaces the command's default keys, and the ignored
  // name does not bring the default Left back.
  EXPECT_EQ(read.settings.bindings.keys[*input::CommandByName("left")], std::vector<std::string>{"a"});
}

TEST(SettingsNoticeTest, TheFilesOwnProblemAndMoreProblemsThanFit) {
  // A warning with no line and column loses its file name and becomes a sentence: "is a folder"
  // turns into "It is a folder", with a full stop added.
  EXPECT_EQ(NoticeText({"korvane.toml: is a folder, not a settings file; the defaults hold"}),
            Then({"Korvane - a problem with the settings", "File: korvane.toml",
                  "It is a folder, not a settings file; the defaults hold."},
                 kDefaults));
  std::vector<std::string> many;
  for (int i = 1; i <= 40; ++i) many.push_back("korvane.toml:" + std::to_string(i) + ":1: unknown option 'x'");
  const std::vector<std::string> text = NoticeText(many);
  // The indices below count back from the end, and size() is unsigned, so a shorter text would
  // wrap round to a huge index.
  ASSERT_GE(text.size(), 5u);
  // Of 40 problems 12 are shown and 28 are only counted. From the end come the prompt, two closing
  // lines and then the two lines of this remark, hence 5 and 4.
  EXPECT_EQ(text[text.size() - 5], "... and 28 more, on standard error (and in korvane.log after a start from");
  EXPECT_EQ(text[text.size() - 4], "the desktop).");
}

TEST(SettingsNoticeTest, TheNoticeInTheTextScreensLetters) {
  Drawn drawn;
  const files::SettingsRead read =
      files::ParseSettings("[keys]\nleft = [\"Lfet\", \"a\"]\n[options]\nscale = 0\n", "korvane.toml");
  app::DrawNotice(drawn.kit, app::Problems(read.warnings, "korvane.toml"), "korvane.toml");
  testing::ExpectMatchesGolden(testing::CropScreen(drawn.screen, 0, 0, 640, 480), "settings-notice.png");
}

TEST(TextScreenTest, WrapsAtSpacesAndBreaksWordsLongerThanALine) {
  // "one two" is exactly 7 characters, so a line may fill the whole width.
  EXPECT_EQ(app::Wrap("one two three", 7), (std::vector<std::string>{"one two", "three"}));
  // The long word is cut every 4 characters, and its rest, "ij", still shares a line with the next
  // word: "ij k" is 4 again.
  EXPECT_EQ(app::Wrap("abcdefghij k", 4), (std::vector<std::string>{"abcd", "efgh", "ij k"}));
  // A line break in the text is kept, although both letters would fit in one line of 10.
  EXPECT_EQ(app::Wrap("a\nb", 10), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(app::Wrap("", 10), (std::vector<std::string>{""}));
}

// The setup screen's longest messages, whole and inside the screen.
TEST(SetupWordsTest, TheConflictQuestionShowsItsWholeAnswer) {
  app::SetupScreen screen{files::Settings{}};
  // Board background takes Ctrl+PgDn as a second key; Board cells then asks for it: the longest
  // question, a long key name and the longest label.
  for (const char* input : {"key:Up", "key:Up", "key:Up", "key:Up", "key:Up", "key:Enter", "key:Ctrl+PgDn", "key:Down",
                            "key:Enter", "key:Ctrl+PgDn"}) {
    // After Enter the chosen row waits for a key, so the input that follows it is bound and does
    // not move through the list.
    screen.Take(Input(input));
  }
  ASSERT_NE(screen.Message().find("Move it? Enter or A: yes; any other: no."), std::string::npos) << screen.Message();
  Drawn drawn;
  // The setup screen is drawn on a kit already in the graphics mode, while the card and the notice
  // above are given the kit just as it was built.
  drawn.kit.KitDetectAdapter();
  drawn.kit.KitSetMode640x480();
  screen.Draw(drawn.kit);
  testing::ExpectMatchesGolden(testing::CropScreen(drawn.screen, 0, 0, 640, 480), "setup-question.png");
  // No letter is drawn past the text's right edge, column 78 (the chosen line's bar reaches 79).
  for (int y = 0; y < 480; ++y) {
    // Columns 78 and 79 are x 624 to 639. Black is the background and blue the bar, so a pixel of
    // another colour here belongs to a letter that ran over.
    for (int x = 78 * 8; x < 640; ++x) {
      const int c = drawn.screen.Pixel(x, y);
      ASSERT_TRUE(c == app::kBlack || c == app::kBlue) << x << ", " << y << ": " << c;
    }
  }
}

TEST(SetupWordsTest, EveryMessageFitsTheLinesBelowTheHelp) {
  // There is no space in it: with the slashes, the file name and the full stop it makes one word
  // of 165 characters, longer than two rows of 80, so Wrap has to cut it.
  const std::string longPath(150, 'd');
  for (const std::string& message :
       {std::string("F2 is the only key of \"Board background: stripes/plain\": give that one another first."),
        "Saved to /" + longPath + "/korvane.toml. Start the game now? Enter or A: yes; any other key or button: no.",
        std::string("Every key and button is back to its default. Save to keep them.")}) {
    const std::vector<std::string> lines = app::Wrap(message, app::kWidth);
    // The message starts three rows below the two help rows, under the list.
    EXPECT_LE(5 + app::SetupScreen::kLines + 1 + 2 + 3 + static_cast<int>(lines.size()), app::kRows) << message;
  }
}

TEST(SetupWordsTest, LeavingAsksWhetherToStartTheGame) {
  app::SetupScreen screen{files::Settings{}};
  EXPECT_EQ(screen.Take(Input("key:F10")), app::SetupScreen::Outcome::Save);
  // Take only reports what was chosen. Until AskToStart is called Esc means Leave; afterwards the
  // same key answers the question and means Quit.
  EXPECT_EQ(screen.Take(Input("key:Esc")), app::SetupScreen::Outcome::Leave);
  screen.AskToStart("Saved to k.toml.");
  EXPECT_EQ(screen.Message(), "Saved to k.toml. Start the game now? Enter or A: yes; any other key or button: no.");
  // An answer does not close the question, which is why four answers can be tried on one screen,
  // one after another.
  EXPECT_EQ(screen.Take(Input("key:Enter")), app::SetupScreen::Outcome::Play);
  EXPECT_EQ(screen.Take(Input("pad:a")), app::SetupScreen::Outcome::Play);
  EXPECT_EQ(screen.Take(Input("key:Esc")), app::SetupScreen::Outcome::Quit);
  EXPECT_EQ(screen.Take(Input("pad:b")), app::SetupScreen::Outcome::Quit);
}

}  // namespace
}  // namespace korvane
