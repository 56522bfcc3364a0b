// The 8253/8254 programmable interval timer, channels 0 and 2, counted in its own 1193182 Hz
// input clocks. Channel 0 is the system timer: its output's rising edges raise IRQ 0. Channel 2
// drives the speaker: a mode-3 square wave whose output this model turns into a list of edges.
//
// Modelled: mode bytes on 43h (channel, access, mode; the counter latch command), counts written
// low byte then high byte or one byte alone, counter reads. A count of 0 means 65536.
// Channel 0 runs as a rate generator in every mode (the system only uses mode 2); channel 2 as a
// square wave in every mode (the BIOS leaves it in mode 3). A count of 1 acts as 2, BCD counting
// as binary. Channel 1 (memory refresh) is not modelled.
#pragma once

#include <cstdint>
#include <functional>

class Pit {
 public:
  // Called for each change of channel 2's output: the PIT clock of the change and the new level.
  using EdgeListener = std::function<void(uint64_t pit_clock, bool high)>;

  Pit();

  uint8_t read_port(uint16_t port, uint64_t pit_clock);
  void write_port(uint16_t port, uint8_t value, uint64_t pit_clock);

  // Channel 0: the PIT clock of the next rising edge of its output at or after `pit_clock`, or
  // UINT64_MAX while it does not count.
  uint64_t next_timer_edge(uint64_t pit_clock) const;

  // Channel 2's gate (port 61h bit 0); a rising gate restarts the count.
  void set_channel2_gate(bool gate, uint64_t pit_clock);
  // Channel 2's output at `pit_clock`; runs its edges up to that clock.
  bool channel2_output(uint64_t pit_clock);
  void set_channel2_listener(EdgeListener listener) { edge_listener_ = std::move(listener); }

  uint32_t count(int channel) const { return channels_[channel].count; }
  uint8_t mode(int channel) const { return channels_[channel].mode; }

 private:
  struct Channel {
    uint8_t mode = 3;
    uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool high_byte_next = false;
    uint8_t low_byte = 0;
    uint32_t count = 65536;   // the count in use
    uint32_t pending = 0;     // a newly written count, 0 when none
    uint64_t pending_at = 0;  // channel 0: the clock at which it takes over
    bool counting = false;
    uint64_t start = 0;  // channel 0: clock at which the current period began
    bool latched = false;
    uint16_t latch = 0;
    bool read_high_next = false;
  };

  void write_count(int channel, uint8_t value, uint64_t pit_clock);
  void load_count(int channel, uint32_t count, uint64_t pit_clock);
  uint16_t current_value(int channel, uint64_t pit_clock);
  void run_channel2(uint64_t pit_clock);
  void settle_channel0(uint64_t pit_clock);
  uint32_t half_cycle(bool high) const;

  Channel channels_[3];
  // Channel 2's square wave: its output level, and the clock at which the current half-cycle
  // ends (meaningful while counting).
  bool out2_ = true;
  bool gate2_ = false;
  uint64_t half_end2_ = 0;
  uint64_t clock2_ = 0;  // how far channel 2 has been run
  EdgeListener edge_listener_;
};
