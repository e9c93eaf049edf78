// The time of day and the flash pause.
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace korvane::platform {

double TimeOfDayNow() {
  std::tm local{};
#if defined(_WIN32)
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  localtime_s(&local, &seconds);
  auto hundredths = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
#else
  // The system clock read directly, as std::chrono::system_clock reads it: its C++ wrapper
  // brings its error reporting (and with it formatted printing) into the page.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  const long hundredths = now.tv_nsec / 1000000 % 1000 / 10;
#endif
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(hundredths) / 100.0;
}

// From 86399.5 to 0.5 is 1 second. Whole days are lost, so intervals must stay under a day.
double ElapsedSince(double t0, double t) { return t >= t0 ? t - t0 : t + kSecondsPerDay - t0; }

void PauseFor(Host& host, double seconds) {
  double t0 = host.TimeOfDay();
  for (;;) {
    double elapsed = ElapsedSince(t0, host.TimeOfDay());
    // Rechecked after each sleep, so one that ends early only causes another round.
    if (elapsed > seconds) return;
    host.Sleep(seconds - elapsed + 0.01);  // one hundredth past the mark, the clock's grain
  }
}

}  // namespace korvane::platform
