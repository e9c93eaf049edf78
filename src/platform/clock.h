// The time of day and the flash pause built on it.
#pragma once

#include "platform/host.h"

namespace korvane::platform {

constexpr double kSecondsPerDay = 86400.0;

// The real clock: local seconds since midnight, in hundredths. Hosts call it.
double TimeOfDayNow();

// Seconds from t0 to t, two times of day; a reading below t0 means midnight has passed.
double ElapsedSince(double t0, double t);

// The flash pause: returns once a reading of the host's time of day exceeds the first one
// by more than the given seconds, sleeping in between instead of spinning.
void PauseFor(Host& host, double seconds);

}  // namespace korvane::platform
