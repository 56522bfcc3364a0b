// Live pacing: the machine's virtual time followed at real time. Virtual time t is due at
// anchor + (t - t0) on the steady clock, so the frame rate is the emulated one exactly
// (28322000 / 404100 Hz) and nothing drifts over a whole show. When the host falls far behind
// (the process was stopped, the window was dragged) the anchor moves instead of rushing.
#pragma once

#include <chrono>

#include "platform/clock.h"

class RealTimePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // How far behind the pacer may fall before it gives up the lost time.
  static constexpr std::chrono::milliseconds max_lag{250};

  // The real time at which virtual time `t` is due; the first call anchors t to now.
  Clock::time_point due(MachineTime t);
  // Sleeps until `t` is due. Returns true when it had to move the anchor (time was lost).
  bool sleep_until_due(MachineTime t);
  // How far real time is past the moment `t` is due (negative while it is ahead).
  std::chrono::nanoseconds lag(MachineTime t);

 private:
  bool anchored_ = false;
  MachineTime anchor_virtual_ = 0;
  Clock::time_point anchor_real_;
};
