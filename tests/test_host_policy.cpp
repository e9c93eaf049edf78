// What every host shares: the 60 Hz retrace clock on made-up callers' clocks, the 15-key
// queue with its flush, and what of the screen a present must show.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <random>

#include "input/key_queue.h"
#include "platform/kit.h"
#include "platform/retrace_clock.h"
#include "platform/shown_screen.h"

namespace korvane::platform {

using namespace input;  // the keys, bindings and queue of input/
namespace {

// A caller that can only wake at the ticks of its own rate (a display's frames, a timer's
// grain) and does `work` seconds of palette load between two retraces. Returns the time after
// `count` retraces, from a first call at `start`.
double RunRetraces(RetraceClock& clock, double start, int count, double callerHz, double work = 0.0005) {
  double now = start;
  for (int n = 0; n < count; ++n) {
    const RetraceClock::Retrace retrace = clock.Next(now);
    EXPECT_GE(retrace.wait, 0.0);
    EXPECT_LE(retrace.wait, kRetracePeriodSeconds + 1e-9) << "retrace " << retrace.count;
    EXPECT_DOUBLE_EQ(retrace.wait, std::max(0.0, retrace.due - now));
    if (retrace.wait > 0) {
      now = retrace.due;
      if (callerHz > 0) now = std::ceil(now * callerHz - 1e-9) / callerHz;
    }
    now += work;
  }
  return now;
}

TEST(RetraceClockTest, SixtyRetracesASecondWhateverRateTheCallerWakesAt) {
  struct Case {
    double hz;
    double tolerance;  // a slow caller ends up to one of its ticks late
  };
  for (const Case c : {Case{30, 1.0 / 30}, Case{60, 0.01}, Case{144, 0.01}, Case{240, 0.01}, Case{0, 0.01}}) {
    RetraceClock clock;
    // The first call restarts the clock (its run started long before), so 600 more retraces
    // take 10 s from there.
    const double start = 5.0;
    const double end = RunRetraces(clock, start, 601, c.hz);
    EXPECT_NEAR(end - start, 10.0, c.tolerance) << c.hz << " Hz caller";
    EXPECT_EQ(clock.Count(), 601u);
  }
}

TEST(RetraceClockTest, AMissedRetraceIsCaughtUpWithoutWaiting) {
  RetraceClock clock;
  const double t0 = clock.Next(1.0).due;  // a fresh run: retrace 0 is now
  EXPECT_DOUBLE_EQ(t0, 1.0);
  // 0.1 s late for retrace 1: retraces 1 to 6 have passed and go by at once, 7 is waited for.
  const double late = t0 + 0.1 + 1e-6;
  for (int n = 1; n <= 6; ++n) {
    const RetraceClock::Retrace r = clock.Next(late);
    EXPECT_EQ(r.wait, 0.0) << n;
    EXPECT_DOUBLE_EQ(r.due, t0 + n / 60.0);
  }
  const RetraceClock::Retrace seventh = clock.Next(late);
  EXPECT_NEAR(seventh.due, t0 + 7 / 60.0, 1e-12);
  EXPECT_GT(seventh.wait, 0.0);
  EXPECT_EQ(seventh.count, 8u);
}

TEST(RetraceClockTest, AStallOfMoreThanAQuarterSecondStartsAFreshRun) {
  RetraceClock clock;
  double now = RunRetraces(clock, 0.0, 60, 60);
  // Behind by exactly 250 ms: still caught up. Past it: a fresh run from now, no burst.
  RetraceClock edge;
  edge.Next(2.0);
  EXPECT_DOUBLE_EQ(edge.Next(2.0 + 1.0 / 60 + kRetraceCatchUpSeconds).due, 2.0 + 1.0 / 60);
  now += 3.0;  // the game waited three seconds for a key
  const RetraceClock::Retrace first = clock.Next(now);
  EXPECT_DOUBLE_EQ(first.due, now);
  EXPECT_EQ(first.wait, 0.0);
  const RetraceClock::Retrace second = clock.Next(now + 0.001);
  EXPECT_NEAR(second.due, now + 1.0 / 60, 1e-12);
  EXPECT_EQ(second.count, 62u);  // the count goes on through a restart: recordings note it
}

TEST(RetraceClockTest, AClockThatJumpsBackNeverMakesTheCallerWaitForTheOldRun) {
  RetraceClock clock;
  const double before = RunRetraces(clock, 1000.0, 30, 60);
  const RetraceClock::Retrace after = clock.Next(before - 500.0);
  EXPECT_DOUBLE_EQ(after.due, before - 500.0);
  EXPECT_EQ(after.wait, 0.0);
  // And from there the pace is 60 Hz again.
  const double end = RunRetraces(clock, before - 500.0, 60, 60);
  EXPECT_NEAR(end - (before - 500.0), 1.0, 0.02);
}

TEST(RetraceClockTest, ABrowserFrameHalfAPeriodEarlyIsNoJumpBack) {
  // The browser passes a retrace from half a period before it is due.
  RetraceClock clock;
  double now = 0.0;
  for (int n = 1; n <= 120; ++n) {
    const RetraceClock::Retrace r = clock.Next(now);
    ASSERT_NEAR(r.due, n / 60.0, 1e-9) << "retrace " << n << " started a new run";
    now = r.due - kRetracePeriodSeconds / 2;
  }
}

TEST(KeyQueueTest, HoldsFifteenKeysInOrderAndDropsTheRest) {
  KeyQueue queue;
  std::vector<std::string> typed;
  typed.reserve(20);
  for (int i = 0; i < 20; ++i) typed.push_back(std::string(1, static_cast<char>('a' + i)));
  int taken = 0;
  for (const std::string& key : typed) taken += queue.Push(key) ? 1 : 0;
  EXPECT_EQ(taken, 15);
  EXPECT_EQ(queue.Size(), KeyQueue::kSize);
  for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(queue.Pop(), typed[i]);
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.Pop(), "");
  // Room again once the game has read them.
  EXPECT_TRUE(queue.Push(std::string("\0H", 2)));
  EXPECT_EQ(queue.Pop(), std::string("\0H", 2));
}

TEST(KeyQueueTest, FlushThrowsAwayEverythingTypedSoFar) {
  KeyQueue queue;
  for (int i = 0; i < 15; ++i) queue.Push("x");
  queue.Flush();
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.Pop(), "");
  EXPECT_TRUE(queue.Push("y"));
  EXPECT_EQ(queue.Pop(), "y");
}

struct NoRetrace final : RetraceSource {
  void WaitRetrace() override {}
};

// A screen in the graphics mode, shown once; each case draws, and what must be presented then
// is compared with what ShownScreen says.
TEST(ShownScreenTest, ThePartsToPresentAreTheTilesWhosePixelsChanged) {
  using Rects = std::vector<ScreenRect>;
  struct Case {
    const char* name;
    std::function<void(Kit&)> draw;
    bool any, all;
    Rects rects;
  };
  Palette palette = DefaultPalette();
  palette[3 * 9 + 1] = 1;
  const std::vector<Case> cases = {
      {"nothing drawn", [](Kit&) {}, false, false, {}},
      {"a cell drawn over with its own pixels",
       [](Kit& kit) { kit.KitFillBox(DrawMode::Set, 0, 24, 24, 47, 47); },
       false,
       false,
       {}},
      {"one pixel",
       [](Kit& kit) { kit.KitFillBox(DrawMode::Set, 5, 50, 37, 50, 37); },
       true,
       false,
       {{48, 32, 16, 16}}},
      {"the last pixel",
       [](Kit& kit) { kit.KitFillBox(DrawMode::Set, 5, 639, 479, 639, 479); },
       true,
       false,
       {{624, 464, 16, 16}}},
      {"a piece's column of three cells",
       [](Kit& kit) { kit.KitFillBox(DrawMode::Set, 3, 216, 0, 239, 71); },
       true,
       false,
       {{208, 0, 32, 80}}},
      {"two places apart",
       [](Kit& kit) {
         kit.KitFillBox(DrawMode::Set, 3, 0, 0, 5, 5);
         kit.KitFillBox(DrawMode::Set, 3, 600, 400, 610, 410);
       },
       true,
       false,
       {{0, 0, 16, 16}, {592, 400, 32, 16}}},
      {"an L: the runs of equal ends join",
       [](Kit& kit) {
         kit.KitFillBox(DrawMode::Set, 3, 32, 32, 47, 95);
         kit.KitFillBox(DrawMode::Set, 3, 32, 96, 95, 111);
       },
       true,
       false,
       {{32, 32, 16, 64}, {32, 96, 64, 16}}},
      {"drawn over and drawn back",
       [](Kit& kit) {
         kit.KitFillBox(DrawMode::Set, 3, 100, 100, 200, 200);
         kit.KitFillBox(DrawMode::Set, 0, 100, 100, 200, 200);
       },
       false,
       false,
       {}},
      {"scattered over more tiles than rectangles: the one around them",
       [](Kit& kit) {
         for (int i = 0; i < 40; ++i)
           kit.KitFillBox(DrawMode::Set, 1, 32 * (i % 20), 64 * (i / 20), 32 * (i % 20), 64 * (i / 20));
       },
       true,
       false,
       {{0, 0, 624, 80}}},
      {"a palette entry", [&](Kit& kit) { kit.KitWritePalette(palette, 0, 255); }, true, true, {}},
      {"the display blanked", [](Kit& kit) { kit.KitScreenOff(); }, true, true, {}},
      {"text mode", [](Kit& kit) { kit.KitSetTextMode(); }, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    NoRetrace retrace;
    Kit kit(screen, retrace);
    kit.KitDetectAdapter();
    kit.KitSetMode640x480();
    ShownScreen shown;
    EXPECT_TRUE(shown.Compare(screen).all);
    shown.Remember(screen);
    EXPECT_FALSE(shown.Compare(screen).any);
    c.draw(kit);
    const ShownScreen::Changes& changes = shown.Compare(screen);
    EXPECT_EQ(changes.any, c.any);
    EXPECT_EQ(changes.all, c.all);
    if (!c.all) {
      EXPECT_EQ(changes.rects, c.rects);
    }
    shown.Remember(screen);
    EXPECT_FALSE(shown.Compare(screen).any);
  }
}

// Behind a blank display nothing drawn shows; it all shows when the display comes back.
TEST(ShownScreenTest, NothingDrawnBehindABlankDisplayShowsUntilItIsBack) {
  Screen screen;
  NoRetrace retrace;
  Kit kit(screen, retrace);
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  ShownScreen shown;
  shown.Remember(screen);
  kit.KitScreenOff();
  shown.Remember(screen);
  kit.KitFillBox(DrawMode::Set, 4, 0, 0, 480, 480);
  EXPECT_FALSE(shown.Differs(screen));
  kit.KitScreenOn();
  EXPECT_TRUE(shown.Compare(screen).all);
}

// An output kept as a host keeps it, written only where ShownScreen says, stays the screen's
// picture through a long run of random figures, palette loads and blanks, presented now and
// then (several figures between two presents, as between two waits of the game).
TEST(ShownScreenTest, AnOutputWrittenOnlyWhereToldStaysThePicture) {
  Screen screen;
  NoRetrace retrace;
  Kit kit(screen, retrace);
  kit.KitDetectAdapter();
  kit.KitSetMode640x480();
  ShownScreen shown;
  Screen output;
  std::mt19937 random(5);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int present = 0; present < 300; ++present) {
    for (int figure = below(4); figure > 0; --figure) {
      const int what = below(20);
      const int x = below(700) - 30, y = below(540) - 30, colour = below(4);
      if (what < 10) {
        kit.KitFillBox(DrawMode::Set, colour, x, y, x + below(60), y + below(60));
      } else if (what < 14) {
        kit.KitDrawCircle(DrawMode::Set, colour, x, y, below(30));
      } else if (what < 16) {
        kit.KitDrawText(DrawMode::Xor, colour, 0, "Korvane", x, y);
      } else if (what < 17) {
        kit.KitDrawLine(DrawMode::Set, colour, x, y, below(640), below(480));
      } else if (what < 18) {
        Palette p = screen.dac;
        p[static_cast<std::size_t>(below(768))] = static_cast<std::uint8_t>(below(64));
        kit.KitWritePalette(p, 0, 255);
      } else if (what < 19) {
        kit.KitScreenOff();
      } else {
        kit.KitScreenOn();
      }
    }
    const ShownScreen::Changes& changes = shown.Compare(screen);
    if (changes.all) {
      output = screen;
    } else if (changes.any) {
      ASSERT_LE(changes.rects.size(), ShownScreen::kMaxRects);
      for (const ScreenRect& r : changes.rects) {
        for (int row = r.y; row < r.y + r.h; ++row)
          for (int col = r.x; col < r.x + r.w; ++col) output.Pixel(col, row) = screen.Pixel(col, row);
      }
      output.dac = screen.dac;
    }
    if (changes.any) shown.Remember(screen);
    if (screen.displayOn) {
      ASSERT_TRUE(output.pixels == screen.pixels) << "present " << present;
      ASSERT_TRUE(output.dac == screen.dac) << "present " << present;
    }
  }
}

}  // namespace
}  // namespace korvane::platform
