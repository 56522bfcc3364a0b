// The speaker and what drives it. System control port B (61h): bit 0 gates timer channel 2,
// bit 1 passes the channel's output to the speaker; a read gives back bits 0-3 and 6-7 as
// written, bit 4 toggling with every memory refresh (15 us) and bit 5 the channel's output.
// The speaker is driven while bit 1 is set and the channel's output is high.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/pit.h"

class Speaker {
 public:
  // Each change of the drive, in time order: the PIT clock of the change and the new state.
  using Listener = std::function<void(uint64_t pit_clock, bool on)>;

  explicit Speaker(Pit& pit) : pit_(pit) {}

  uint8_t read_port(MachineTime now);
  void write_port(uint8_t value, MachineTime now);
  uint8_t port_value() const { return port_value_; }

  // While someone listens, timer channel 2 runs edge by edge and every change of the drive
  // after `now` is told; with none (an empty listener), the channel passes over whole periods.
  void listen(Listener listener, MachineTime now);
  bool listened() const { return static_cast<bool>(listener_); }
  // Tells every change of the drive up to `now`.
  void catch_up(MachineTime now) { pit_.speaker_output(pit_clock_at(now)); }

 private:
  static uint64_t pit_clock_at(MachineTime now) { return now / units_per_pit_clock; }
  void drive(uint64_t pit_clock, bool channel2_high);

  Pit& pit_;
  uint8_t port_value_ = 0;
  bool on_ = false;
  Listener listener_;
};
