// Key scripts and the headless host that replays them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "display/title.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "input/keys.h"
#include "platform/kit.h"

namespace korvane::hosts::headless {

using namespace platform;  // the screen, the clocks and the host contract of platform/
using namespace input;     // the keys, bindings and queue of input/
namespace {

std::vector<std::string> Keys(const ParsedScript& parsed) {
  std::vector<std::string> keys;
  for (const ScriptItem& item : parsed.items) {
    if (const auto* key = std::get_if<ScriptKey>(&item))
      keys.push_back(key->key);
    else
      keys.push_back("wait " + std::to_string(std::get<ScriptWait>(item).seconds));
  }
  return keys;
}

TEST(KeyScriptTest, NamesCharactersRepeatsAndWaits) {
  ParsedScript parsed = ParseKeyScript("  Enter Down*3 s S h H * **2 Wait=2.5 F1 F11 Del\tEsc\n");
  ASSERT_EQ(parsed.badToken, "");
  const std::vector<std::string> expected = {
      "\r",   kKeyDown,         kKeyDown,        kKeyDown,  "s", "S", "h", "H", "*", "*", "*", "wait 2.500000",
      kKeyF1, ExtendedKey(133), ExtendedKey(83), kKeyEscape};
  EXPECT_EQ(Keys(parsed), expected);
  EXPECT_TRUE(ParseKeyScript("").items.empty());
}

TEST(KeyScriptTest, FirstBadTokenIsNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"Enter Foo Down", "Foo"},
      {"Down*0", "Down*0"},
      {"Down*", "Down*"},
      {"Down*x", "Down*x"},
      {"Down*99999999", "Down*99999999"},
      {"Wait=", "Wait="},
      {"Wait=-1", "Wait=-1"},
      {"Wait=1e3", "Wait=1e3"},
      {"Wait=nan", "Wait=nan"},
      {"Wait=99999", "Wait=99999"},
      {"up", "up"},
      {"F13", "F13"},
      {"\x01", "\x01"},
      {"\xC3\xA1", "\xC3\xA1"},
      {"Down*2*2", "Down*2*2"},
  };
  for (const auto& [script, bad] : cases) EXPECT_EQ(ParseKeyScript(script).badToken, bad) << script;
}

TEST(HeadlessHostTest, KeysAreOfferedOnlyWhenDueAndTheEndQuits) {
  HeadlessHost host({ScriptKey{"a"}, ScriptWait{1.0}, ScriptKey{"b"}}, 0.0);
  host.FlushKeys();  // nothing is typed ahead, so a flush loses no scripted key
  host.WaitForKey();
  EXPECT_EQ(host.PollKey(), "a");
  EXPECT_EQ(host.PollKey(), "");  // "b" is a second away
  host.WaitRetrace();
  EXPECT_EQ(host.PollKey(), "");
  host.FlushKeys();
  host.WaitForKey();  // waits out the second
  EXPECT_NEAR(host.Elapsed(), 1.0, 1e-9);
  EXPECT_EQ(host.PollKey(), "b");
  EXPECT_THROW(host.WaitForKey(), QuitRequested);
  EXPECT_THROW(host.PollKey(), QuitRequested);
}

TEST(HeadlessHostTest, VirtualClockInHundredths) {
  HeadlessHost host({}, 100.0);
  host.Sleep(0.256);
  EXPECT_DOUBLE_EQ(host.TimeOfDay(), 100.25);
  for (int i = 0; i < 60; ++i) host.WaitRetrace();
  EXPECT_NEAR(host.Elapsed(), 1.256, 1e-9);
}

// Waits add up to at most a week; the wait that passes it is named, and it is no key cap.
TEST(KeyScriptTest, WaitsPastAWeekAreRefusedNamingTheToken) {
  std::string week;
  for (int day = 0; day < 7; ++day) week += "Wait=86400 ";
  ParsedScript full = CheckKeyScript(week + "Enter");
  EXPECT_EQ(full.badToken, "");
  ParsedScript over = CheckKeyScript(week + "Enter Wait=0.01 Esc");
  EXPECT_EQ(over.badToken, "Wait=0.01");
  EXPECT_TRUE(over.overTime);
  EXPECT_FALSE(over.overCap);
  EXPECT_EQ(ParseKeyScript(week + "Wait=1").badToken, "Wait=1");
}

// The streamed script gives what the expanded one holds, item by item, without expanding.
TEST(KeyScriptTest, AStreamedScriptGivesTheExpandedItems) {
  for (const char* script : {"", "Enter", "  Enter Down*3 s Wait=2.5 * **2\tWait=0 Esc\n", "Up*100000"}) {
    SCOPED_TRACE(script);
    const ParsedScript parsed = ParseKeyScript(script);
    ASSERT_EQ(parsed.badToken, "");
    std::unique_ptr<ScriptSource> stream = StreamKeyScript(script);
    std::size_t n = 0;
    for (std::optional<ScriptItem> item; (item = stream->Next()); ++n) {
      ASSERT_LT(n, parsed.items.size());
      const ScriptItem& expected = parsed.items[n];
      ASSERT_EQ(item->index(), expected.index());
      if (const auto* key = std::get_if<ScriptKey>(&expected)) {
        EXPECT_EQ(std::get<ScriptKey>(*item).key, key->key);
      } else {
        EXPECT_EQ(std::get<ScriptWait>(*item).seconds, std::get<ScriptWait>(expected).seconds);
      }
    }
    EXPECT_EQ(n, parsed.items.size());
  }
}

// A host that waits every retrace out, as a live one does: the reference for the skip.
class NoSkip final : public Host {
 public:
  explicit NoSkip(HeadlessHost& inner) : inner_(inner) {}
  void WaitRetrace() override { inner_.WaitRetrace(); }
  std::string PollKey() override { return inner_.PollKey(); }
  void FlushKeys() override { inner_.FlushKeys(); }
  void WaitForKey() override { inner_.WaitForKey(); }
  double TimeOfDay() override { return inner_.TimeOfDay(); }
  void Sleep(double seconds) override { inner_.Sleep(seconds); }
  std::uint64_t RetraceCount() const override { return inner_.RetraceCount(); }

 private:
  HeadlessHost& inner_;
};

struct TitleEnd {
  std::uint64_t retraces;
  Screen screen;
};

TitleEnd RunTitle(std::vector<ScriptItem> script, bool skip) {
  HeadlessHost headless(std::move(script), 0.0);
  NoSkip stepped(headless);
  Host& host = skip ? static_cast<Host&>(headless) : stepped;
  TitleEnd end{0, {}};
  Kit kit(end.screen, host);
  display::PaletteBuffer palette{};
  try {
    display::TitleScreen(palette, kit, host);
  } catch (const QuitRequested&) {
    // the script ran out at the title: the game ends there
  }
  end.retraces = headless.RetraceCount();
  return end;
}

// At the title, time in which no key can come passes at once, and the key still comes on the
// retrace, and onto the picture, it comes on when every retrace is waited out.
TEST(HeadlessHostTest, IdleTitleTimePassesAtOnceAndTheKeyComesWhereItWould) {
  const std::vector<std::vector<ScriptItem>> scripts = {
      {ScriptKey{"a", 0}},
      {ScriptKey{"a", 700}},
      {ScriptKey{"a", 5000}},
      {ScriptKey{"a", 5377}},
      {ScriptWait{100.0}, ScriptKey{"a"}},
      {ScriptWait{12.345}, ScriptKey{"a", 200}},
      {ScriptWait{1.0}, ScriptKey{"a", 9000}},
      // The script ends in waits: the game ends where the waits run out.
      {ScriptWait{100.0}},
      {ScriptWait{12.345}, ScriptWait{3.0}},
      {ScriptKey{"a", 3000}, ScriptWait{50.0}},
  };
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    SCOPED_TRACE(i);
    const TitleEnd skipped = RunTitle(scripts[i], true);
    const TitleEnd stepped = RunTitle(scripts[i], false);
    EXPECT_EQ(skipped.retraces, stepped.retraces);
    EXPECT_EQ(skipped.screen.pixels, stepped.screen.pixels);
    EXPECT_EQ(skipped.screen.dac, stepped.screen.dac);
  }
  // A week of waiting and a key on the last retrace a recording may name: no spinning.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunTitle({ScriptWait{86400.0 * 7}, ScriptKey{"a"}}, true).retraces, 7ull * 86400 * 60);
  EXPECT_EQ(RunTitle({ScriptKey{"a", files::kMaxRetrace}}, true).retraces, files::kMaxRetrace);
  // A week of waiting with no key after it ends the game as quickly.
  EXPECT_GE(RunTitle({ScriptWait{86400.0 * 7}}, true).retraces, 7ull * 86400 * 60);
  // Far from a benchmark: stepping retrace by retrace would take minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace korvane::hosts::headless
