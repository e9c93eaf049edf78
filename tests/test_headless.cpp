// Key scripts and the headless host that replays them.
#include <gtest/gtest.h>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "platform/keys.h"

namespace korvane::platform {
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

}  // namespace
}  // namespace korvane::platform
