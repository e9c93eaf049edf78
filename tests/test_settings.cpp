// The settings file and the bindings: what a file gives, what it warns about, and how a host
// turns a physical key into the key string the game takes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/settings.h"
#include "game/commands.h"
#include "hosts/headless/key_script.h"
#include "input/bindings.h"
#include "input/keys.h"

namespace korvane::files {

using namespace platform;  // the screen, the clocks and the host contract of platform/
using namespace input;     // the keys, bindings and queue of input/
namespace {

// Gives the index of a command in Bindings::keys and Bindings::buttons. The optional is
// dereferenced unchecked, so the name must be one CommandByName knows.
std::size_t Cmd(std::string_view name) { return *CommandByName(name); }

// The bindings a file should give, written as the differences from the defaults.
struct Expect {
  // Pairs of command name and key list. A list replaces the command's whole default list and adds
  // nothing to it, so Esc has to be written out again where quit is named.
  std::vector<std::pair<std::string, std::vector<std::string>>> keys = {};
  // The same for the pad: a list that names quit has to repeat back+start, which stays with quit
  // whatever the file says.
  std::vector<std::pair<std::string, std::vector<std::string>>> buttons = {};
};

// One row of the table below. The words in what serve twice, as the test's name through CaseName
// and in failure messages, so two rows must still differ once everything but letters and digits is
// dropped: GoogleTest takes no duplicate names.
struct FileCase {
  const char* what;
  std::string text;
  Expect expect;
  std::vector<std::string> warnings;  // each a part of one warning, in order; none: no warning
};

// A case's words as its test name, each word capitalised: "Esc cannot leave Quit" is
// EscCannotLeaveQuit.
std::string CaseName(std::string_view what) {
  // GoogleTest allows only letters, digits and underscores in a parameter name. Any other
  // character ends a word and is left out, so "a/d and the keypad" becomes ADAndTheKeypad.
  std::string name;
  bool wordStart = true;
  for (char ch : what) {
    // The cast matters: the row texts could hold bytes above 127, and passing a negative char to
    // isalnum or toupper is undefined.
    if (std::isalnum(static_cast<unsigned char>(ch)) == 0) {
      wordStart = true;
      continue;
    }
    // Only the first character of a word is changed. The rest keep their case, so "not TOML" gives
    // NotTOML.
    name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
    wordStart = false;
  }
  return name;
}

// What ctest shows beside the name: the case's words, not its bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

// Starts from the defaults and overwrites only the commands named. Comparing the result with what
// was read therefore also proves that no other command's keys or buttons moved.
Bindings Expected(const Expect& expect) {
  Bindings bindings = Bindings::Defaults();
  for (const auto& [name, keys] : expect.keys) bindings.keys[Cmd(name)] = keys;
  for (const auto& [name, buttons] : expect.buttons) bindings.buttons[Cmd(name)] = buttons;
  return bindings;
}

// Puts each warning on a line of its own, so a failed check prints the whole list.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// Holds no state of its own; each FileCase is a separate test and can be run alone by its name.
class SettingsFileTest : public ::testing::TestWithParam<FileCase> {};

// Runs one row: the text goes through ParseSettings, the bindings must equal the defaults plus the
// row's differences, and the warnings must match the row's in number and order.
TEST_P(SettingsFileTest, GivesTheBindingsAndWarnings) {
  const FileCase& c = GetParam();
  // The text comes from memory. The second argument is the name the warnings begin with, as in
  // "k.toml:2:9:".
  SettingsRead read = ParseSettings(c.text, "k.toml");
  EXPECT_EQ(read.settings.bindings, Expected(c.expect)) << c.what;
  // This has to be an ASSERT: the loop below uses the same index for both lists and would read
  // past the end of a shorter one.
  ASSERT_EQ(read.warnings.size(), c.warnings.size()) << c.what << "\n" << Joined(read.warnings);
  for (std::size_t i = 0; i < c.warnings.size(); ++i) {
    // A row gives only a part of each warning, so a message may gain words around that part
    // without breaking the row.
    EXPECT_NE(read.warnings[i].find(c.warnings[i]), std::string::npos)
        << c.what << ": wanted '" << c.warnings[i] << "' in '" << read.warnings[i] << "'";
  }
}

// A comment line of 100,002 characters. The binding after it shows that the parser finds its way
// to the lines that follow.
const std::string kLongLine = "# " + std::string(100000, 'x') + "\n[keys]\nleft = [\"a\"]\n";

// Lines and columns count from 1: in down = ["j"] the opening quote is column 9, hence 2:9. A key
// claimed twice goes to the earlier command in the order of BindableCommands, not of the file:
// left comes before down, so left keeps j though down is written first, and down, with nothing
// left, falls back to its default keys. Refill can take S from save because save still has s,
// while left cannot take Right, the only key of right. The last argument turns each row's words
// into its test name.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTest,
    ::testing::Values(
        FileCase{"empty file", "", {}, {}}, FileCase{"comments only", "# nothing here\n\n   # indented\n", {}, {}},
        FileCase{"a/d and the keypad",
                 "[keys]\n"
                 "left = [\"a\"]   # the left hand\n"
                 "right = [\"d\"]\n"
                 "cycle = [\"KP8\", \"w\"]\n"
                 "down = [\"KP2\", \"Space\"]\n"
                 "save = [\"KP5\"]\n",
                 {{{"left", {"a"}},
                   {"right", {"d"}},
                   {"cycle", {"KP8", "w"}},
                   {"down", {"KP2", "Space"}},
                   {"save", {"KP5"}}}},
                 {}},
        FileCase{"symbol keys and escapes",
                 "[keys]\nleft = [\"[\", \"\\\\\"]\nright = ['#', \"\\\"\"]\nrefill = \"=\"\n",
                 {{{"left", {"[", "\\"}}, {"right", {"#", "\""}}, {"refill", {"="}}}},
                 {}},
        FileCase{"pad buttons and Back combinations",
                 "[pad]\ndown = [\"x\", \"+lefty\"]\nsave = [\"back+y\"]\nquit = [\"guide\"]\n",
                 {{}, {{"down", {"x", "+lefty"}}, {"save", {"back+y"}}, {"quit", {"back+start", "guide"}}}},
                 {}},
        FileCase{"unknown tables and names",
                 "[colours]\nred = 1\n[keys]\njump = [\"j\"]\nleft = [\"Lft\", \"a\"]\n[options]\nloudness = 3\n",
                 {{{"left", {"a"}}}},
                 {"k.toml:1:2: unknown table 'colours'", "k.toml:4:1: unknown command 'jump'",
                  "k.toml:5:9: unknown key 'Lft' for left", "k.toml:7:1: unknown option 'loudness'"}},
        FileCase{"a key bound twice stays with the command tested first",
                 "[keys]\ndown = [\"j\"]\nleft = [\"j\", \"a\"]\n",
                 {{{"left", {"j", "a"}}}},
                 {"k.toml:2:9: key 'j' is bound to both left and down; it stays with left",
                  "k.toml:2:9: down would have no key left; it keeps its keys"}},
        FileCase{"taking another command's only key is refused",
                 "[keys]\nleft = [\"Right\"]\n",
                 {},
                 {
                     "key 'Right' stays with right, not left",
                 }},
        FileCase{"taking one of two keys leaves the other",
                 "[keys]\nrefill = [\"S\"]\n",
                 {{{"save", {"s"}}, {"refill", {"S"}}}},
                 {}},
        FileCase{"every command on one key: the first keeps it, the rest their defaults",
                 "[keys]\nquit = [\"x\"]\nleft = [\"x\"]\nright = [\"x\"]\ncycle = [\"x\"]\ndown = [\"x\"]\n"
                 "save = [\"x\"]\nload = [\"x\"]\nrefill = [\"x\"]\nbackground = [\"x\"]\ngaps = [\"x\"]\n",
                 {{{"quit", {"Esc", "x"}}}},
                 {"3:9: key 'x' is bound to both quit and left", "left would have no key left",
                  "4:10: key 'x' is bound to both quit and right", "right would have no key left",
                  "key 'x' is bound to both quit and cycle", "cycle would have no key left",
                  "key 'x' is bound to both quit and down", "down would have no key left",
                  "key 'x' is bound to both quit and save", "save would have no key left",
                  "key 'x' is bound to both quit and load", "load would have no key left",
                  "key 'x' is bound to both quit and refill", "refill would have no key left",
                  "key 'x' is bound to both quit and background", "background would have no key left",
                  "key 'x' is bound to both quit and gaps", "gaps would have no key left"}},
        FileCase{"Esc cannot leave Quit",
                 "[keys]\nleft = [\"Esc\"]\nquit = []\n",
                 {},
                 {"Esc always quits the game; it cannot be bound to left", "left would have no key at all"}},
        FileCase{"an empty binding is refused",
                 "[keys]\ndown = []\n[pad]\ndown = []\n",
                 {},
                 {"k.toml:2:8: down would have no key at all", "k.toml:4:8: down would have no button at all"}},
        FileCase{"values of the wrong type",
                 "[keys]\nleft = 3\nright = [4, \"d\"]\n[pad]\nup = [\"a\"]\ncycle = [\"q\"]\n",
                 {{{"right", {"d"}}}},
                 {"left needs a list of key names", "3:10: a key name is a string", "unknown command 'up' in [pad]",
                  "unknown button 'q' for cycle", "cycle would have no button at all"}},
        FileCase{"keys as a value, not a table", "keys = [\"a\"]\n", {}, {"'keys' must be a table"}},
        FileCase{"a very long comment line", kLongLine, {{{"left", {"a"}}}}, {}},
        FileCase{"not TOML: the line, the column and what was expected",
                 "[keys]\nleft = [\"a\"\nright = [\"d\"]\n",
                 {},
                 {"k.toml:3:1: Error while parsing array: expected comma or closing ']'"}},
        FileCase{"bytes that are not UTF-8",
                 "[keys]\nleft = [\"\xff\xfe\"]\n",
                 {},
                 {"k.toml:2:10: a character that is not ASCII"}},
        FileCase{"letters beyond ASCII in comments only",
                 "\xEF\xBB\xBF# Tasten f\xC3\xBCr Linksh\xC3\xA4nder\n[keys]\nleft = [\"#\", 'a'] # \xC3\xA9\n"
                 "right = [\"\"\"d\"\"\"]\n",
                 {{{"left", {"#", "a"}}, {"right", {"d"}}}},
                 {}},
        FileCase{"a letter beyond ASCII after a # in a string",
                 "[keys]\nleft = [\"#\xC3\xA9\"]\n",
                 {},
                 {"k.toml:2:11: a character that is not ASCII"}},
        FileCase{"a letter beyond ASCII where white space may stand",
                 "[keys]\nleft = [\"a\"]\xCA\xBE\n",
                 {},
                 {"k.toml:2:13: a character that is not ASCII"}},
        FileCase{"a control byte in a key name",
                 "[keys]\nleft = [\"\\u0001\"]\n",
                 {},
                 {"unknown key '\\x01'", "left would have no key at all"}}),
    [](const ::testing::TestParamInfo<FileCase>& param) { return CaseName(param.param.what); });

TEST(SettingsOptionsTest, GoodValuesAreTakenAndBadOnesKeepTheirDefaults) {
  // Each option gets a valid value at once, so a single complaint about any of them fails the
  // check on the warnings.
  SettingsRead good = ParseSettings(
      "[options]\nscale = 3\nfullscreen = true\nrenderer = \"surface\"\nmarks = true\n"
      "safe-colours = true\ndescribe = false\nverbosity = \"full\"\nspeak = true\nsounds = true\nvolume = 0\n",
      "k.toml");
  EXPECT_TRUE(good.warnings.empty()) << Joined(good.warnings);
  EXPECT_EQ(good.settings.scale, 3);
  EXPECT_EQ(good.settings.fullscreen, true);
  EXPECT_EQ(good.settings.renderer, "surface");
  EXPECT_EQ(good.settings.marks, true);
  EXPECT_EQ(good.settings.safeColours, true);
  EXPECT_EQ(good.settings.describe, false);
  EXPECT_EQ(good.settings.verbosity, "full");
  EXPECT_EQ(good.settings.speak, true);
  EXPECT_EQ(good.settings.sounds, true);
  // Zero is a volume like any other and the lowest one taken; -1 and 101 are refused further down.
  EXPECT_EQ(good.settings.volume, 0);

  // Three bad values in one file give three warnings, so the first does not stop the reading of
  // the others.
  SettingsRead bad = ParseSettings("[options]\nscale = 0\nfullscreen = \"yes\"\nrenderer = \"fast\"\n", "k.toml");
  ASSERT_EQ(bad.warnings.size(), 3u) << Joined(bad.warnings);
  EXPECT_NE(bad.warnings[0].find("k.toml:3:14: fullscreen must be true or false"), std::string::npos);
  EXPECT_NE(bad.warnings[1].find("k.toml:4:12: renderer must be"), std::string::npos);
  EXPECT_NE(bad.warnings[2].find("k.toml:2:9: scale must be a whole number from 1 to 16"), std::string::npos);
  // Comparing the whole struct shows that a refused value leaves nothing behind, neither in its
  // own field nor in another.
  EXPECT_EQ(bad.settings, Settings{});

  // One bad value for each file, so that exactly one warning can be expected. Verbosity is tried
  // with an unknown word and with the wrong type, volume with the numbers just outside 0 to 100.
  for (const char* option : {"verbosity = \"terse\"", "verbosity = 1", "speak = 1", "volume = 101", "volume = -1"}) {
    SettingsRead read = ParseSettings(std::string("[options]\n") + option + "\n", "k.toml");
    EXPECT_EQ(read.settings, Settings{}) << option;
    EXPECT_EQ(read.warnings.size(), 1u) << option;
  }
  // Just above the range, below it, a float even though its value is whole, and a number too large
  // for 32 bits. Each must leave scale unset rather than round it or bring it to the nearest
  // limit.
  for (const char* scale : {"17", "-1", "2.0", "9999999999999"}) {
    SettingsRead read = ParseSettings(std::string("[options]\nscale = ") + scale + "\n", "k.toml");
    EXPECT_FALSE(read.settings.scale) << scale;
    EXPECT_EQ(read.warnings.size(), 1u) << scale;
  }
}

TEST(SettingsTextTest, TheWrittenFileReadsBackToTheSameSettings) {
  // The text written for untouched settings must itself be a valid file: it gives no warning and
  // the default bindings. Only the bindings are compared here.
  SettingsRead defaults = ParseSettings(SettingsText(Settings{}), "k.toml");
  EXPECT_TRUE(defaults.warnings.empty()) << Joined(defaults.warnings);
  EXPECT_EQ(defaults.settings.bindings, Bindings::Defaults());

  // Sets a value in each kind of setting. A field left at its default would compare equal at the
  // end even if SettingsText never wrote it, so a new setting needs a value here too.
  Settings changed;
  // A backslash and a double quote have to be escaped in a double-quoted TOML string, so this list
  // fails if the writer copies the names as they are.
  changed.bindings.keys[Cmd("left")] = {"a", "\\", "\""};
  // Esc must be in the list, and first: the reader puts it back in front of quit's other keys, so
  // {"q"} alone would come back as {"Esc", "q"}.
  changed.bindings.keys[Cmd("quit")] = {"Esc", "q"};
  changed.bindings.buttons[Cmd("down")] = {"x", "back+leftstick"};
  changed.scale = 2;
  changed.fullscreen = true;
  changed.renderer = "gpu";
  changed.marks = true;
  changed.safeColours = false;
  changed.describe = true;
  changed.verbosity = "full";
  changed.speak = true;
  changed.sounds = false;
  changed.volume = 35;
  SettingsRead read = ParseSettings(SettingsText(changed), "k.toml");
  EXPECT_TRUE(read.warnings.empty()) << Joined(read.warnings);
  EXPECT_EQ(read.settings, changed);
}

// Files on disk: the folder is the test's own and removed afterwards.
class SettingsDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests apart when they run at the same time in
    // several processes.
    folder_ =
        std::filesystem::temp_directory_path() / ("korvane-settings-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are used again, so a run that was cut short may have left a folder of this name
    // behind. It is emptied first, since the tests count on files not being there.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // The overloads taking an error_code report failure through it instead of throwing, so a path
    // that does not exist cannot break the clean-up.
    std::error_code error;
    std::filesystem::permissions(folder_ / "locked", std::filesystem::perms::owner_all, error);
    // A file with mode 0 is no obstacle here: removing it needs write permission on its folder,
    // not on the file.
    std::filesystem::remove_all(folder_, error);
  }
  // Only joins the names; nothing is created or checked on disk.
  std::string Path(const char* name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

TEST_F(SettingsDiskTest, MissingFolderAndUnreadableFilesGiveTheDefaults) {
  // A file that does not exist is the normal case for someone who never wrote one: the defaults,
  // and no warning.
  SettingsRead missing = ReadSettingsFile(Path("none.toml"));
  EXPECT_EQ(missing.settings, Settings{});
  EXPECT_TRUE(missing.warnings.empty());

  std::filesystem::create_directory(Path("folder.toml"));
  SettingsRead folder = ReadSettingsFile(Path("folder.toml"));
  EXPECT_EQ(folder.settings, Settings{});
  ASSERT_EQ(folder.warnings.size(), 1u);
  // Compared as a whole, unlike most warnings here, so a change to this message has to be made in
  // both places.
  EXPECT_EQ(folder.warnings[0], Path("folder.toml") + ": is a folder, not a settings file; the defaults hold");

  { std::ofstream(Path("locked.toml")) << "[keys]\nleft = [\"a\"]\n"; }
  ::chmod(Path("locked.toml").c_str(), 0);
  // Mode 0 does not stop root, and the file would then be read. The skip returns at once, after
  // the checks above have run, and TearDown still removes the folder.
  if (::access(Path("locked.toml").c_str(), R_OK) == 0) GTEST_SKIP() << "root reads every file";
  SettingsRead locked = ReadSettingsFile(Path("locked.toml"));
  EXPECT_EQ(locked.settings, Settings{});
  ASSERT_EQ(locked.warnings.size(), 1u);
  EXPECT_NE(locked.warnings[0].find("cannot be read (Permission denied)"), std::string::npos) << locked.warnings[0];
}

TEST_F(SettingsDiskTest, AGoodFileIsReadAndReportsItsOwnPath) {
  { std::ofstream(Path("k.toml")) << "[keys]\nleft = [\"a\", \"Lft\"]\n"; }
  // The stream above is a temporary, closed at the end of its statement, so the text is on disk
  // before this reads it.
  SettingsRead read = ReadSettingsFile(Path("k.toml"));
  // The unknown name is dropped and the good one beside it kept: one bad entry does not cost the
  // command its whole list.
  EXPECT_EQ(read.settings.bindings.keys[Cmd("left")], std::vector<std::string>{"a"});
  ASSERT_EQ(read.warnings.size(), 1u);
  EXPECT_EQ(read.warnings[0].rfind(Path("k.toml") + ":2:", 0), 0u) << read.warnings[0];
}

TEST_F(SettingsDiskTest, WritingRefusesToReplaceUnlessAskedAndMakesTheFolder) {
  const std::string path = Path("deep/er/korvane.toml");
  // Neither deep nor er exists yet, so the writer has to make both levels. The rest of the test
  // needs this file, hence the ASSERT.
  ASSERT_TRUE(WriteSettingsFile(path, Settings{}, Overwrite::Refuse));
  EXPECT_EQ(ReadSettingsFile(path).settings, Settings{});

  Settings changed;
  changed.scale = 4;
  FileResult refused = WriteSettingsFile(path, changed, Overwrite::Refuse);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.cause.find("exists"), std::string::npos);
  // A refusal must leave the old content as it was, not only report failure: scale 4 must not have
  // reached the file.
  EXPECT_EQ(ReadSettingsFile(path).settings, Settings{});

  ASSERT_TRUE(WriteSettingsFile(path, changed, Overwrite::Replace));
  EXPECT_EQ(ReadSettingsFile(path).settings.scale, 4);
  // Once the write has succeeded, nothing may be left beside the file under its name with .new
  // added.
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  std::filesystem::create_directory(Path("adir"));
  // Replace covers files only; a folder in the way makes the write fail.
  EXPECT_FALSE(WriteSettingsFile(Path("adir"), changed, Overwrite::Replace));
}

TEST(SettingsPathTest, FollowsTheConfigFolder) {
  // The first argument is the configuration folder, the second the home folder. An absolute
  // configuration folder wins; null, empty or relative, it is passed over for .config under the
  // home folder.
  EXPECT_EQ(DefaultSettingsPath("/x/conf", "/home/p"), "/x/conf/korvane/korvane.toml");
  EXPECT_EQ(DefaultSettingsPath(nullptr, "/home/p"), "/home/p/.config/korvane/korvane.toml");
  EXPECT_EQ(DefaultSettingsPath("relative", "/home/p"), "/home/p/.config/korvane/korvane.toml");
  EXPECT_EQ(DefaultSettingsPath("", "/home/p"), "/home/p/.config/korvane/korvane.toml");
  // No absolute home: no settings file at all, never one in the current folder.
  EXPECT_EQ(DefaultSettingsPath(nullptr, nullptr), "");
  EXPECT_EQ(DefaultSettingsPath(nullptr, ""), "");
  EXPECT_EQ(DefaultSettingsPath("relative", "home/p"), "");
  EXPECT_EQ(DefaultSettingsPath(nullptr, "."), "");
  // The home folder is not needed when the configuration folder can be used.
  EXPECT_EQ(DefaultSettingsPath("/x/conf", nullptr), "/x/conf/korvane/korvane.toml");
  // The empty path from the cases above can be handed straight on: reading it gives the defaults,
  // and writing to it fails even with Replace.
  EXPECT_EQ(ReadSettingsFile("").settings, Settings{});
  EXPECT_FALSE(WriteSettingsFile("", Settings{}, Overwrite::Replace));
}

// Nesting deeper than the parser can take is refused before it parses, naming the line; what
// only looks deep (dots and brackets in strings and comments) is not.
TEST(SettingsNestingTest, DeepKeysHeadersAndListsAreRefusedWithTheirLine) {
  // Writes n parts named a, with join between them but not before the first: levels("", ".", " =
  // 1\n", 3) gives "a.a.a = 1" and a line end.
  auto levels = [](const std::string& open, const std::string& join, const std::string& close, int n) {
    std::string text = open;
    for (int i = 0; i < n; ++i) text += (i ? join : "") + "a";
    return text + close;
  };
  struct Case {
    const char* what;
    std::string text;
    int line;  // the line named, 0 when the file is not refused for its depth
  };
  const Case cases[] = {
      {"16 parts of a dotted key", levels("", ".", " = 1\n", 16), 0},
      {"17 parts of a dotted key", levels("", ".", " = 1\n", 17), 1},
      {"210,000 parts of a dotted key", levels("", ".", " = 1\n", 210000), 1},
      {"a deep table header on line 3", "# a\n\n" + levels("[", ".", "]\n", 5000), 3},
      {"quoted parts count too", "[keys]\nx = 1\n" + levels("\"", "\".\"", "\" = 1\n", 40), 3},
      {"deep inline tables", levels("x = ", "{a = ", "1", 40), 1},
      {"deep lists over lines",
       "x = " + std::string(10, '[') + "\n" + std::string(10, '[') + "1" + std::string(20, ']'), 2},
      {"dots in a string", "[keys]\nleft = [\"" + std::string(100, '.') + "\"]\n", 0},
      {"dots in a multi-line string", "x = '''\n" + std::string(100, '.') + "\n'''\n", 0},
      {"brackets in a comment", "# " + std::string(100, '[') + "\n", 0},
  };
  for (const Case& c : cases) {
    const SettingsRead read = ParseSettings(c.text, "k.toml");
    // Looks for the phrase rather than for an empty list, since a text that is not too deep may
    // still draw other warnings, such as one for an unknown name. A refusal has to be the first
    // warning.
    const bool refused = !read.warnings.empty() && read.warnings[0].find("nested deeper than") != std::string::npos;
    // Cut to 200 characters, so that a failure on one of the huge texts stays readable.
    EXPECT_EQ(refused, c.line != 0) << c.what << ": " << Joined(read.warnings).substr(0, 200);
    // Without the test of refused, warnings[0] could be read from an empty list when a deep text
    // is wrongly accepted.
    if (c.line != 0 && refused) {
      EXPECT_EQ(read.warnings[0].rfind("k.toml:" + std::to_string(c.line) + ": ", 0), 0u) << c.what;
      EXPECT_EQ(read.settings, Settings{}) << c.what;
    }
  }
}

// The file is read without blocking and without following a link: a FIFO or a link gives the
// defaults and a warning at once, and the writer replaces no link.
TEST_F(SettingsDiskTest, AFifoOrALinkIsNeverReadOrWrittenThrough) {
  // Nothing ever opens the other end. A plain blocking open for reading would wait for a writer,
  // and the test would hang instead of failing.
  ASSERT_EQ(::mkfifo(Path("fifo.toml").c_str(), 0600), 0);
  const SettingsRead fifo = ReadSettingsFile(Path("fifo.toml"));
  ASSERT_EQ(fifo.warnings.size(), 1u);
  EXPECT_NE(fifo.warnings[0].find("FIFO"), std::string::npos) << fifo.warnings[0];
  { std::ofstream(Path("real.toml")) << "[keys]\nleft = [\"a\"]\n"; }
  std::filesystem::create_symlink(Path("real.toml"), Path("link.toml"));
  const SettingsRead link = ReadSettingsFile(Path("link.toml"));
  // The link leads to a good file that binds left to a, so getting the defaults proves that the
  // target was not read.
  EXPECT_EQ(link.settings, Settings{});
  ASSERT_EQ(link.warnings.size(), 1u);
  EXPECT_NE(link.warnings[0].find("symbolic link"), std::string::npos) << link.warnings[0];
  EXPECT_FALSE(WriteSettingsFile(Path("link.toml"), Settings{}, Overwrite::Replace));
  // The link itself must survive: is_symlink looks at the name and not at what it leads to, so a
  // regular file put in its place would fail here.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.toml")));
}

// The bindings' commands are the game's: each command's key string is the one the key loop
// takes for it, and so is every default key.
TEST(BindingsTest, TheCommandsAreTheGamesOwn) {
  // Must follow the order of BindableCommands and have an entry for every index below
  // kCommandCount, because the loop pairs the two by index. It is also the order that decides who
  // keeps a key bound twice, so moving a command changes what settings files mean.
  const game::Command order[] = {game::Command::Quit,  game::Command::MoveLeft, game::Command::MoveRight,
                                 game::Command::Cycle, game::Command::Down,     game::Command::Save,
                                 game::Command::Load,  game::Command::Refill,   game::Command::Background,
                                 game::Command::Gaps};
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    const BindableCommand& command = BindableCommands()[i];
    EXPECT_EQ(game::CommandForKey(command.key), order[i]) << command.name;
    for (std::string_view name : command.defaultKeys) {
      // The name is dereferenced unchecked, so each default key has to be a name KeyFromName
      // knows.
      EXPECT_EQ(game::CommandForKey(*KeyFromName(name)), order[i]) << name;
    }
  }
}

TEST(BindingsTest, DefaultBindingsSendEveryKeyAsItIs) {
  const Bindings defaults = Bindings::Defaults();
  // TranslateKey takes the key's name and the string the key gives by itself. With the defaults
  // that string must come back unchanged.
  for (const NamedKey& key : NamedKeys()) EXPECT_EQ(defaults.TranslateKey(key.name, key.key), key.key) << key.name;
  // From '!' to '~', the printable ASCII characters. The space is left out, as its key goes by the
  // name Space, and 0x7F is a control character.
  for (char ch = '!'; ch < 0x7F; ++ch) {
    const std::string own(1, ch);
    EXPECT_EQ(defaults.TranslateKey(own, own), own);
  }
  // The keypad types its characters with NumLock on, and is the cursor block with it off.
  EXPECT_EQ(defaults.TranslateKey("KP4", "4"), "4");
  // The name stays KP4 whatever NumLock says; only the second argument tells the two states apart.
  EXPECT_EQ(defaults.TranslateKey("KP4", kKeyLeft), kKeyLeft);
  EXPECT_EQ(defaults.TranslateKey("KPEnter", kKeyEnter), kKeyEnter);
}

TEST(BindingsTest, RemappedKeysSendTheirCommandsAndFreedOnesNothing) {
  Bindings bindings = Bindings::Defaults();
  ASSERT_EQ(bindings.BindKey(Cmd("left"), "a"), BindOutcome::Bound);
  // BindKey adds a key and keeps the old ones, so after it left answers to both Left and a.
  // Writing the list afresh is what frees Left for the rows below. Down is not rewritten and keeps
  // Down beside KP2.
  bindings.keys[Cmd("left")] = {"a"};
  ASSERT_EQ(bindings.BindKey(Cmd("down"), "KP2"), BindOutcome::Bound);
  struct Case {
    const char* name;
    std::string own;
    std::string sent;
  } cases[] = {
      {"a", "a", kKeyLeft},             // bound
      {"Left", kKeyLeft, kKeyEnter},    // its command moved away: it does nothing, ends the title
      {"KP4", kKeyLeft, kKeyEnter},     // NumLock off: as Left, which is free now
      {"KP2", "2", kKeyDown},           // bound by its own name
      {"KP2", kKeyDown, kKeyDown},      // whatever NumLock
      {"Down", kKeyDown, kKeyDown},     // still bound too
      {"Esc", kKeyEscape, kKeyEscape},  // always
      {"b", "b", "b"},                  // not a command's key: as it is
  };
  // The key's name is looked up before its string. KP2 is bound by name, so it sends Down whether
  // it would give "2" or the arrow. KP4 is not, so with NumLock off it counts as Left, which no
  // command holds now, and sends Enter.
  for (const Case& c : cases) EXPECT_EQ(bindings.TranslateKey(c.name, c.own), c.sent) << c.name;
}

TEST(BindingsTest, BindingTakesAKeyFromItsCommandButNeverItsLast) {
  Bindings bindings = Bindings::Defaults();
  std::optional<std::size_t> previous;
  // Right is the only key of the command right, so taking it would leave that command without one.
  // The call changes nothing, as the next line checks.
  EXPECT_EQ(bindings.BindKey(Cmd("left"), "Right", &previous), BindOutcome::WouldEmpty);
  EXPECT_EQ(bindings, Bindings::Defaults());
  EXPECT_EQ(bindings.BindKey(Cmd("refill"), "S", &previous), BindOutcome::Bound);
  // The third argument reports which command lost the key. Save had s and S and keeps s.
  EXPECT_EQ(previous, Cmd("save"));
  EXPECT_EQ(bindings.keys[Cmd("save")], std::vector<std::string>{"s"});
  EXPECT_EQ(bindings.BindKey(Cmd("left"), "Esc"), BindOutcome::Reserved);
  EXPECT_EQ(bindings.BindKey(Cmd("left"), "Left"), BindOutcome::AlreadyThere);
  EXPECT_EQ(bindings.BindKey(Cmd("left"), "Lft"), BindOutcome::Unknown);
  EXPECT_EQ(bindings.BindButton(Cmd("left"), "back+start"), BindOutcome::Reserved);
  // A combination needs a second button besides Back, so back with itself is no known name.
  EXPECT_EQ(bindings.BindButton(Cmd("left"), "back+back"), BindOutcome::Unknown);
  EXPECT_EQ(bindings.BindButton(Cmd("save"), "x", &previous), BindOutcome::Bound);
  // Still held save from the call for S, so this shows that a successful call clears it when the
  // button belonged to nobody.
  EXPECT_FALSE(previous);
  EXPECT_EQ(bindings.TranslateButton("x"), "s");
  EXPECT_EQ(bindings.TranslateButton("back+start"), kKeyEscape);
  // A button bound to nothing sends Enter, as a freed key does.
  EXPECT_EQ(bindings.TranslateButton("guide"), kKeyEnter);
}

// A script's keys are the keys pressed: keypad keys type their characters, and the bindings
// turn each into what the game takes.
TEST(BindingsTest, KeyScriptsNameThePhysicalKeys) {
  using namespace hosts::headless;  // the key scripts
  // Turns a script into the key strings it would send. A script given here may hold keys only:
  // std::get throws on an item of any other kind.
  auto keys = [](std::string_view script, const Bindings& bindings) {
    std::vector<std::string> out;
    ParsedScript parsed = ParseKeyScript(script, bindings);
    EXPECT_EQ(parsed.badToken, "") << script;
    for (const ScriptItem& item : parsed.items) out.push_back(std::get<ScriptKey>(item).key);
    return out;
  };
  using Keys = std::vector<std::string>;
  // KP**2 is the key KP* pressed twice, so with the KP* before it the script gives three stars.
  EXPECT_EQ(keys("KP4 KP* KP**2 KPEnter KP.", Bindings::Defaults()), (Keys{"4", "*", "*", "*", "\r", "."}));
  Bindings bindings = Bindings::Defaults();
  bindings.keys[Cmd("left")] = {"a"};
  bindings.keys[Cmd("down")] = {"KP2", "Down"};
  // KP4 gives "4" and not the arrow, since scripts press the keypad as if NumLock were on. Left
  // sends Enter because its command has moved to a.
  EXPECT_EQ(keys("a Left KP2 KP4 Esc", bindings), (Keys{kKeyLeft, kKeyEnter, kKeyDown, "4", kKeyEscape}));
  // The whole token is reported. KP9 followed by a stray letter must not pass as KP9.
  EXPECT_EQ(ParseKeyScript("KP9x", bindings).badToken, "KP9x");
}

}  // namespace
}  // namespace korvane::files
