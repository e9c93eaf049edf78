// The retrace clock.
#include "platform/retrace_clock.h"

namespace korvane::platform {

RetraceClock::Retrace RetraceClock::Next(double now) {
  ++count_;
  ++sinceEpoch_;
  double due = epoch_ + kRetracePeriodSeconds * static_cast<double>(sinceEpoch_);
  // A caller that waited for the last retrace is at most a period and a half before the next
  // (the browser passes a retrace half a period early); more than two means its clock went
  // back, and waiting for the old run would stall the game for as long as it jumped.
  const bool jumpedBack = due - now > 2.0 * kRetracePeriodSeconds;
  if (due + kRetraceCatchUpSeconds < now || jumpedBack) {
    epoch_ = now;
    sinceEpoch_ = 0;
    due = now;
  }
  return Retrace{count_, due, due > now ? due - now : 0.0};
}

}  // namespace korvane::platform
