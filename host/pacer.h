// Live pacing: the machine's virtual time followed at real time. Virtual time t is due at
// anchor + (t - t0) on the steady clock, so the frame rate is the emulated one exactly
// (28322000 / 404100 Hz) and nothing drifts over a whole show. When the host falls behind (a
// terminal slow to take its bytes, a window being dragged) the anchor stays: the machine catches
// up at full speed and the front-end leaves frames out, so the show keeps its clock and the
// sound stays in step. Only a show that was stopped on purpose (job control) goes on from where
// it stood, through restart().
#pragma once

#include <chrono>

#include "platform/clock.h"

class RealTimePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // The real time at which virtual time `t` is due; the first call anchors t to now.
  Clock::time_point due(MachineTime t);
  // Sleeps until `t` is due (at once when it is past).
  void sleep_until_due(MachineTime t);
  // How far real time is past the moment `t` is due (negative while it is ahead).
  std::chrono::nanoseconds lag(MachineTime t);
  // The next call anchors anew: the time the show stood still is not made up.
  void restart() { anchored_ = false; }

 private:
  bool anchored_ = false;
  MachineTime anchor_virtual_ = 0;
  Clock::time_point anchor_real_;
};
