#include "platform/speaker.h"

#include "platform/registers.h"

namespace {
constexpr MachineTime refresh_units = 15 * units_per_second / 1000000;
}  // namespace

uint8_t Speaker::read_port(MachineTime now) {
  const bool refresh = (now / refresh_units) & 1;
  const bool out2 = pit_.speaker_output(pit_clock_at(now));
  constexpr uint8_t as_written =
      static_cast<uint8_t>(~(SystemControlB::refresh_toggle | SystemControlB::timer2_output));
  return static_cast<uint8_t>((port_value_ & as_written) |
                              (refresh ? SystemControlB::refresh_toggle : 0) |
                              (out2 ? SystemControlB::timer2_output : 0));
}

void Speaker::write_port(uint8_t value, MachineTime now) {
  const uint64_t clock = pit_clock_at(now);
  // Channel 2's edges up to now reach the speaker through bit 1 as it was until now.
  pit_.speaker_output(clock);
  port_value_ = value;
  pit_.set_speaker_gate((value & SystemControlB::timer2_gate) != 0, clock);
  drive(clock, pit_.speaker_output(clock));
}

void Speaker::listen(Listener listener, MachineTime now) {
  if (listener && !listener_) {
    // The drive as it stands now: the edges before now were passed over unheard.
    on_ =
        (port_value_ & SystemControlB::speaker_data) != 0 && pit_.speaker_output(pit_clock_at(now));
    pit_.set_speaker_listener([this](uint64_t pit_clock, bool high) { drive(pit_clock, high); });
  }
  if (!listener) pit_.set_speaker_listener(nullptr);
  listener_ = std::move(listener);
}

void Speaker::drive(uint64_t pit_clock, bool channel2_high) {
  const bool on = (port_value_ & SystemControlB::speaker_data) != 0 && channel2_high;
  if (on == on_) return;
  on_ = on;
  if (listener_) listener_(pit_clock, on);
}
