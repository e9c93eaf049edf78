// Recorded games: the format's round trip and refusals, and replays that take keys on the
// retraces they came on.
#include <gtest/gtest.h>

#include "files/recording.h"
#include "game/game.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "input/keys.h"

namespace korvane::files {

using namespace platform;  // the screen, the clocks and the host contract of platform/
using namespace input;     // the keys, bindings and queue of input/
namespace {

TEST(RecordingFormatTest, EveryKeyAHostCanGiveSurvivesTheRoundTrip) {
  Recording recording;
  // The largest seed that fits 32 bits; the refusal test below shows that one more is rejected.
  recording.seed = 4294967295u;
  std::uint64_t retrace = 0;
  // Each named key gets a retrace of its own, 0, 1, 2 and so on. The keys added after this loop
  // all share the next number, so the round trip covers rising and equal retraces alike.
  for (const NamedKey& entry : NamedKeys()) recording.keys.push_back({retrace++, std::string(entry.key)});
  // Runs from '!' to '~', the printable characters without the space. 0x7F is added on its own
  // further down.
  for (char ch = '!'; ch < 0x7F; ++ch) recording.keys.push_back({retrace, std::string(1, ch)});
  recording.keys.push_back({retrace, *KeyFromName("Alt+q")});
  recording.keys.push_back({retrace, ExtendedKey(250)});  // no name: written by its code
  recording.keys.push_back({retrace, std::string(1, '\x7f')});
  const std::string text = FormatRecording(recording);
  // rfind with position 0 can match only at the very start, so this is a "starts with" check. The
  // same idiom is used in the save test below.
  EXPECT_EQ(text.rfind("korvane-recording 2\nseed 4294967295\nkey 0 Esc\n", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.find("\nkey 1 Enter\n"), std::string::npos);
  EXPECT_NE(text.find(" Ext=250\n"), std::string::npos);
  ParsedRecording parsed = ParseRecording(text);
  ASSERT_TRUE(parsed.recording) << parsed.error;
  EXPECT_EQ(*parsed.recording, recording);
}

TEST(RecordingFormatTest, AnythingButAWholeRecordingIsRefusedNamingTheLine) {
  // The error need only be the start of the real message, so a case can stop once its wording is
  // distinct.
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "line 1: the file is empty"},
      {"\n\n# notes only\n", "line 4: the file is empty"},
      {"korvane-recording 1\nseed 3\nkey 0 Enter\n", "line 4: the recording ends without its \"end\" line"},
      {"korvane-recording 1\nseed 3\nkey 0 Enter\nkey 0 Do", "line 4: the last line has no line end"},
      {"korvane-recording 3\nseed 3\nend\n", "line 1: a recording of version 3; this korvane reads versions 1 to 2"},
      {"korvane-recording 0\nseed 3\nend\n", "line 1: a recording of version 0"},
      {"korvane-recording 1\nseed 3\nsave none\nend\n", "line 3: a \"save\" line belongs right after the seed"},
      {"korvane-recording 2\nseed 3\nkey 0 Enter\nsave none\nend\n", "line 4: a \"save\" line belongs"},
      {"korvane-recording 2\nseed 3\nsave none\nsave 00\nend\n", "line 4: a \"save\" line belongs"},
      {"korvane-recording 2\nseed 3\nsave 0\nend\n",
       "line 3: expected \"save none\", \"save refused\" or \"save HEX\""},
      {"korvane-recording 2\nseed 3\nsave refused 00\nend\n", "line 3: expected \"save none\""},
      {"korvane-recording 2\nseed 3\nsave 2C\nend\n", "line 3: expected \"save none\""},
      {"korvane-recording 2\nseed 3\nsave 2x\nend\n", "line 3: expected \"save none\""},
      {"korvane-recording 2\nseed 3\nsave 00 00\nend\n", "line 3: expected \"save none\""},
      {"korvane-recording 2\nseed 3\nsave nothing\nend\n", "line 3: expected \"save none\""},
      {"korvane-recording 2\nseed 3\nsave " + std::string(2 * kMaxRecordedSaveBytes + 2, 'a') + "\nend\n",
       "line 3: expected \"save none\""},
      {"korvane-recording x\n", "line 1: not a Korvane recording"},
      {"PNG\x89\n", "line 1: not a Korvane recording"},
      {"korvane-recording 1\nkey 0 Enter\n", "line 2: expected \"seed N\""},
      {"korvane-recording 1\nseed 4294967296\nend\n", "line 2: expected \"seed N\""},
      {"korvane-recording 1\nseed 3\nkey 0 Nope\nend\n", "line 3: expected \"key RETRACE NAME\""},
      {"korvane-recording 1\nseed 3\nkey -1 Enter\nend\n", "line 3: expected \"key RETRACE NAME\""},
      {"korvane-recording 1\nseed 3\nkey 0 Ext=0\nend\n", "line 3: expected \"key RETRACE NAME\""},
      {"korvane-recording 1\nseed 3\nkey 9 Enter\nkey 8 Down\nend\n", "line 4: the retrace goes backwards"},
      {"korvane-recording 1\nseed 3\nend\nkey 0 Down\n", "line 4: text after the end line"},
  };
  for (const Case& c : cases) {
    ParsedRecording parsed = ParseRecording(c.text);
    EXPECT_FALSE(parsed.recording) << c.text;
    // Cuts the parser's message to the length of the expected start before comparing. The full
    // text of the recording is printed on a mismatch, since the cases have no names.
    EXPECT_EQ(parsed.error.substr(0, c.error.size()), c.error) << c.text;
  }
  // Notes, blank lines and line ends with a carriage return are fine.
  ParsedRecording notes =
      ParseRecording("# made by hand\r\nkorvane-recording 1\r\n\r\nseed 3\r\nkey 2 Down\r\nend\r\n");
  ASSERT_TRUE(notes.recording) << notes.error;
  // The key equals kKeyDown only if the carriage return was taken off the end of its line first.
  EXPECT_EQ(notes.recording->keys, (std::vector<RecordedKey>{{2, kKeyDown}}));
}

TEST(RecordingFormatTest, TheSaveAGameStartedWithSurvivesTheRoundTrip) {
  std::vector<std::uint8_t> full(409);
  // The cast keeps the low 8 bits: entry 36 is 252 and entry 37 is 259 - 256 = 3. As 7 is odd, the
  // first 256 entries take each byte value once, so every hex pair is tried. The line starts 00 07
  // 0e 15, as the last case below expects.
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i * 7);
  struct Case {
    std::optional<RecordedSave> save;
    std::string line;  // the line after the seed
  };
  // Four states without bytes must stay apart: nothing recorded, no file, an empty file and a
  // refused file. An empty file is the bare word "save", and the third field set to true gives
  // "save refused".
  const Case cases[] = {
      {std::nullopt, "key 0 Enter"},  // the recording does not say
      {RecordedSave{false, {}}, "save none"},
      {RecordedSave{true, {}}, "save"},                // an empty korvane.sav
      {RecordedSave{true, {}, true}, "save refused"},  // one the game refused to read
      {RecordedSave{true, {0x2C, 0x01, 0x00, 0xFF}}, "save 2c0100ff"},
      {RecordedSave{true, full}, "save 00070e15"},
  };
  for (const Case& c : cases) {
    Recording recording;
    recording.seed = 9;
    recording.save = c.save;
    recording.keys = {{0, kKeyEnter}};
    const std::string text = FormatRecording(recording);
    EXPECT_EQ(text.rfind("korvane-recording 2\nseed 9\n" + c.line, 0), 0u) << text.substr(0, 60);
    ParsedRecording parsed = ParseRecording(text);
    ASSERT_TRUE(parsed.recording) << parsed.error;
    // The check above sees only the start of the text; this one compares the whole recording,
    // including all 409 bytes of the longest save.
    EXPECT_EQ(*parsed.recording, recording) << c.line;
  }
  // A version 1 recording says nothing of the save, and replays as it always did.
  ParsedRecording old = ParseRecording("korvane-recording 1\nseed 3\nkey 2 Down\nend\n");
  ASSERT_TRUE(old.recording) << old.error;
  // An absent save is not the same as "save none": the first leaves the question open, the second
  // states that there was no file.
  EXPECT_FALSE(old.recording->save);
  EXPECT_EQ(old.recording->keys, (std::vector<RecordedKey>{{2, kKeyDown}}));
}

// The picture options go with the game, after the save; only the known ones, each once.
TEST(RecordingFormatTest, ThePictureOptionsSurviveTheRoundTripAndUnknownOnesAreRefused) {
  for (const std::vector<std::string>& picture :
       {std::vector<std::string>{}, {"marks"}, {"safe-colours"}, {"marks", "safe-colours"}}) {
    Recording recording;
    recording.seed = 4;
    // A default RecordedSave is written as "save none", which gives the position check below a
    // fixed line to look for.
    recording.save = RecordedSave{};
    recording.picture = picture;
    recording.keys = {{0, kKeyEnter}};
    const std::string text = FormatRecording(recording);
    std::string line;
    // Builds the expected line: no options give an empty string, and both give "picture marks
    // safe-colours".
    for (const std::string& word : picture) line += (line.empty() ? "picture " : " ") + word;
    // The match must begin right after the two header lines, at offset 20 + 7 = 27. That pins the
    // order seed, save, picture. With no options only the save line is looked for.
    EXPECT_EQ(text.find("save none\n" + line), std::string("korvane-recording 2\nseed 4\n").size()) << text;
    ParsedRecording parsed = ParseRecording(text);
    ASSERT_TRUE(parsed.recording) << parsed.error;
    EXPECT_EQ(*parsed.recording, recording) << line;
  }
  struct Case {
    std::string text, error;
  };
  // A picture line needs version 2, at least one option and a place before the keys. It comes
  // once, and a save line may not follow it. Its place is checked apart from its words: the second
  // "picture marks" line is refused for where it stands, not for a repeated option.
  const Case cases[] = {
      {"korvane-recording 2\nseed 3\npicture sparkles\nend\n", "line 3: unknown picture option 'sparkles'"},
      {"korvane-recording 2\nseed 3\npicture marks marks\nend\n", "line 3: picture option 'marks' twice"},
      {"korvane-recording 2\nseed 3\npicture\nend\n", "line 3: expected \"picture\" and the options"},
      {"korvane-recording 1\nseed 3\npicture marks\nend\n", "line 3: a \"picture\" line belongs before the keys"},
      {"korvane-recording 2\nseed 3\nkey 0 Enter\npicture marks\nend\n", "line 4: a \"picture\" line belongs"},
      {"korvane-recording 2\nseed 3\npicture marks\npicture marks\nend\n", "line 4: a \"picture\" line belongs"},
      {"korvane-recording 2\nseed 3\npicture marks\nsave none\nend\n", "line 4: a \"save\" line belongs"},
  };
  for (const Case& c : cases) {
    ParsedRecording parsed = ParseRecording(c.text);
    EXPECT_FALSE(parsed.recording) << c.text;
    EXPECT_EQ(parsed.error.substr(0, c.error.size()), c.error) << c.text;
  }
}

TEST(RecordingFormatTest, MoreKeysThanTheCapAreRefused) {
  std::string text = "korvane-recording 1\nseed 1\n";
  // Each key line is 9 characters with its line end, so 10 a key leaves room to spare and the text
  // is built without growing again and again.
  text.reserve(text.size() + (kMaxKeys + 1) * 10);
  // The <= makes one key more than the cap. All are on retrace 0, which is allowed, so only their
  // number can be the reason for the refusal.
  for (std::size_t i = 0; i <= kMaxKeys; ++i) text += "key 0 Up\n";
  text += "end\n";
  ParsedRecording parsed = ParseRecording(text);
  EXPECT_FALSE(parsed.recording);
  EXPECT_NE(parsed.error.find("more than 1000000 keys"), std::string::npos) << parsed.error;
}

// A host whose keys come from a list, with retraces counted, to stand for a live window.
class ListHost final : public Host {
 public:
  explicit ListHost(std::vector<std::string> keys) : keys_(keys.begin(), keys.end()) {}
  void WaitRetrace() override { ++retraces_; }
  // Takes one entry for each call. An empty string in the list is used up like a key but reads as
  // "nothing waiting", so a list can hold a gap between two keys.
  std::string PollKey() override {
    if (keys_.empty()) return {};
    // The key is copied out before the erase, which would leave a reference to the front entry
    // pointing at the wrong string.
    std::string key = keys_.front();
    keys_.erase(keys_.begin());
    return key;
  }
  // Leaves the list alone: a flush that emptied it would lose the keys a test still means to hand
  // out.
  void FlushKeys() override {}
  void WaitForKey() override {
    // With no keys left nothing could end the wait, so the test is ended by the exception. When a
    // key is there it stays in the list for the next PollKey.
    if (keys_.empty()) throw QuitRequested{};
  }
  // The clock moves only when Sleep is called, so no real time passes and a test can read the
  // exact total from slept.
  double TimeOfDay() override { return 100.0 + slept; }
  void Sleep(double seconds) override { slept += seconds; }
  std::uint64_t RetraceCount() const override { return retraces_; }
  double slept = 0;

 private:
  std::vector<std::string> keys_;
  std::uint64_t retraces_ = 0;
};

TEST(RecordingHostTest, NotesEachKeyTakenWithItsRetrace) {
  const std::string path = ::testing::TempDir() + "korvane-recording-host.rec";
  FileResult created;
  auto writer = RecordingWriter::Create(path, 77, created, RecordedSave{true, {1, 2, 3}});
  ASSERT_TRUE(writer) << created.cause;
  // The empty entry answers the second poll, which must leave no mark in the recording.
  ListHost inner({kKeyEnter, "", kKeyDown});
  RecordingHost host(inner, *writer);
  host.WaitRetrace();
  host.WaitRetrace();
  EXPECT_EQ(host.PollKey(), kKeyEnter);
  EXPECT_EQ(host.PollKey(), "");  // nothing waiting: nothing noted
  host.WaitRetrace();
  EXPECT_EQ(host.PollKey(), kKeyDown);
  // The file is read back only after Finish has reported success; the parser refuses a recording
  // that lacks its end line.
  const FileResult finished = writer->Finish();
  ASSERT_TRUE(finished) << finished.cause;
  ParsedRecording parsed = ReadRecording(path);
  ASSERT_TRUE(parsed.recording) << parsed.error;
  EXPECT_EQ(parsed.recording->seed, 77u);
  EXPECT_EQ(parsed.recording->save, (RecordedSave{true, {1, 2, 3}}));
  // Three polls give two entries. Enter was taken after two retraces and Down after three, and
  // those counts are what is stored.
  EXPECT_EQ(parsed.recording->keys, (std::vector<RecordedKey>{{2, kKeyEnter}, {3, kKeyDown}}));
  std::remove(path.c_str());
}

TEST(ReplayTest, TheHeadlessHostOffersATitleKeyOnlyOnItsRetrace) {
  Recording recording;
  recording.keys = {{3, kKeyEnter}, {9, kKeyDown}};
  hosts::headless::HeadlessHost host(hosts::headless::ScriptFromRecording(recording), 0.0);
  // Enter is recorded on retrace 3, so polls at counts 0 and 2 get nothing and the poll at count 3
  // gets it.
  EXPECT_EQ(host.PollKey(), "");
  host.WaitRetrace();
  host.WaitRetrace();
  EXPECT_EQ(host.PollKey(), "");
  host.WaitRetrace();
  EXPECT_EQ(host.PollKey(), kKeyEnter);
  // The key loop waits for a key: it comes at once, whatever its retrace.
  EXPECT_EQ(FlushAndWaitForKey(host), kKeyDown);
  // Both recorded keys are used up, so a further wait ends the run.
  EXPECT_THROW(FlushAndWaitForKey(host), QuitRequested);
}

TEST(ReplayTest, ALiveHostPlaysTheRecordingThenThePlayerPlaysOn) {
  ListHost inner({"x", "y", "z", kKeyLeft});  // the player's keys
  // Both recorded keys carry retrace 1, so they must come out in list order: Enter first, then
  // "h".
  ReplayHost host(inner, {{1, kKeyEnter}, {1, "h"}});
  EXPECT_EQ(host.PollKey(), "");  // the player's "x" is dropped; Enter waits for retrace 1
  host.WaitRetrace();
  EXPECT_EQ(host.PollKey(), kKeyEnter);      // "y" dropped
  EXPECT_EQ(FlushAndWaitForKey(host), "h");  // "z" dropped, and a pause to watch first
  // Exactly one interval in all: the wait for "h" slept, while the two polls before it did not.
  EXPECT_DOUBLE_EQ(inner.slept, ReplayHost::kKeyInterval);
  EXPECT_EQ(FlushAndWaitForKey(host), kKeyLeft);  // the recording is over: the player's key
  // The recording and the player's list are both empty now, so the inner host's QuitRequested
  // comes through the replay host.
  EXPECT_THROW(FlushAndWaitForKey(host), QuitRequested);
}

}  // namespace
}  // namespace korvane::files
