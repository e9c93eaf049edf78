// The 60 Hz vertical retrace every host paces palette loads on. Pure arithmetic on the times a
// host reads: the host asks when the next retrace falls and does its own waiting.
#pragma once

#include <cstdint>

namespace korvane::platform {

constexpr double kRetracePeriodSeconds = 1.0 / 60.0;
// A retrace more than this far in the past restarts the clock (the first load, or after a long
// wait elsewhere) instead of letting a burst of catch-up loads run with no wait at all.
constexpr double kRetraceCatchUpSeconds = 0.25;

class RetraceClock {
 public:
  struct Retrace {
    std::uint64_t count;  // retraces asked for so far, this one included
    double due;           // when it falls, on the caller's clock
    double wait;          // from now until then; 0 when it has already passed
  };

  // The clock's first run starts at `start` on the caller's clock (seconds, any steady origin).
  explicit RetraceClock(double start = 0.0) : epoch_(start) {}

  // A palette load calls this with the time now: retrace n of the run falls at epoch + n/60 s,
  // so a missed retrace is caught up and a run of loads keeps the 60 Hz pace whatever rate the
  // caller wakes at. Far behind, or with the time before the last one asked for (a clock that
  // jumped back), a new run starts now.
  Retrace Next(double now);

  // Retraces asked for so far.
  std::uint64_t Count() const { return count_; }

 private:
  double epoch_;
  std::uint64_t sinceEpoch_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace korvane::platform
