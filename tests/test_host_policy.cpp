// What every host shares: the 60 Hz retrace clock on made-up callers' clocks, and the
// 15-key queue with its flush.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input/key_queue.h"
#include "platform/retrace_clock.h"

namespace korvane::platform {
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

}  // namespace
}  // namespace korvane::platform
