#include "host/pacer.h"

#include <cmath>
#include <thread>

RealTimePacer::Clock::time_point RealTimePacer::due(MachineTime t) {
  if (!anchored_) {
    anchored_ = true;
    anchor_virtual_ = t;
    anchor_real_ = Clock::now();
  }
  // Whole seconds and the remainder apart, so that the product cannot overflow.
  const MachineTime elapsed = t - anchor_virtual_;
  const MachineTime whole_seconds = elapsed / units_per_second;
  const MachineTime rest = elapsed % units_per_second;
  // The remainder is under a second: a double holds it to far below a nanosecond.
  const auto ns = std::chrono::nanoseconds(
      static_cast<int64_t>(whole_seconds * 1000000000ULL) +
      std::llround(static_cast<double>(rest) * 1e9 / static_cast<double>(units_per_second)));
  return anchor_real_ + ns;
}

void RealTimePacer::sleep_until_due(MachineTime t) {
  const Clock::time_point target = due(t);
  if (target > Clock::now()) std::this_thread::sleep_until(target);
}

std::chrono::nanoseconds RealTimePacer::lag(MachineTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - due(t));
}
