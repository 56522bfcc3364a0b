// The 8253/8254 programmable interval timer, channels 0 and 2, counted in its own 1193182 Hz
// input clocks. Channel 0 is the system timer: the rising edges of its output raise IRQ 0.
// Channel 2 drives the speaker: a mode-3 square wave whose output this model turns into edges.
//
// Modelled: mode bytes on 43h (channel, access, mode; the counter latch command, whose count is
// held until it is read out in full), counts written low byte then high byte or one byte alone,
// counter reads (channel 2's counter held while its gate is low). A count of 0 means 65536. The
// timer runs as a rate generator in every mode (the system only uses mode 2), the speaker's channel
// as a square wave in every mode (the BIOS leaves it in mode 3). A count of 1 acts as 2, BCD
// counting as binary. Channel 1 (memory refresh) and the read-back command are not modelled.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/registers.h"

class Pit {
 public:
  // Called for each change of channel 2's output: the PIT clock of the change and the new level.
  using EdgeListener = std::function<void(uint64_t pit_clock, bool high)>;

  // Ports 40h, 42h and 43h; other ports read FFh and ignore writes.
  uint8_t read_port(uint16_t port, uint64_t pit_clock);
  void write_port(uint16_t port, uint8_t value, uint64_t pit_clock);

  // --- channel 0, the system timer ---
  // The PIT clock of the next rising edge of its output at or after `pit_clock`, or UINT64_MAX
  // while it does not count.
  uint64_t timer_edge_at_or_after(uint64_t pit_clock) const;
  uint32_t timer_count() const { return timer_.count; }
  // The count last written: a new one from the moment it is complete, before it takes over.
  uint32_t timer_divisor() const { return timer_.pending != 0 ? timer_.pending : timer_.count; }
  uint8_t timer_mode() const { return timer_.io.mode; }

  // --- channel 2, the speaker's square wave ---
  // Its gate (port 61h bit 0); a rising gate restarts the count.
  void set_speaker_gate(bool gate, uint64_t pit_clock);
  // Its output at `pit_clock`; runs its edges up to that clock.
  bool speaker_output(uint64_t pit_clock);
  // With no listener, whole periods are passed over in one step.
  void set_speaker_listener(EdgeListener listener) { listener_ = std::move(listener); }
  uint32_t speaker_count() const { return speaker_.count; }
  uint32_t speaker_divisor() const {
    return speaker_.pending != 0 ? speaker_.pending : speaker_.count;
  }
  uint8_t speaker_mode() const { return speaker_.io.mode; }

 private:
  // What the processor sees of a channel: the mode byte's access and mode, the count written a
  // byte at a time, the latched or running count read a byte at a time.
  struct CountRegister {
    uint8_t mode = PitControlWord::square_wave;
    uint8_t access = PitControlWord::low_then_high;
    bool high_byte_next = false;
    uint8_t low_byte = 0;
    bool latched = false;
    uint16_t latch = 0;
    bool read_high_next = false;

    void program(uint8_t control);
    void latch_count(uint16_t value);
    // A byte written to the channel's port; the new count once it is complete (0 is 65536).
    std::optional<uint32_t> write(uint8_t value);
    // A byte of `value` (the latch, or the running count when not latched) read from the
    // channel's port.
    uint8_t read(uint16_t value);
  };
  struct TimerChannel {
    CountRegister io;
    uint32_t count = 65536;  // the count in use
    bool counting = false;
    uint64_t start = 0;       // the clock at which the current run of periods began
    uint32_t pending = 0;     // a new count, 0 when none
    uint64_t pending_at = 0;  // the clock at which it takes over
  };
  struct SpeakerChannel {
    CountRegister io;
    uint32_t count = 65536;
    bool counting = false;
    uint32_t pending = 0;  // a new count, taken at the end of the half-cycle; 0 when none
    bool output = true;
    bool gate = false;
    uint64_t half_end = 0;  // while counting: the clock at which the current half-cycle ends
    uint16_t held = 0;      // the counter while the gate holds it (gate low)
  };

  void load_timer(uint32_t count, uint64_t pit_clock);
  void load_speaker(uint32_t count, uint64_t pit_clock);
  void settle_timer(uint64_t pit_clock);
  void run_speaker(uint64_t pit_clock);
  uint16_t timer_value(uint64_t pit_clock);
  uint16_t speaker_value(uint64_t pit_clock);
  uint32_t speaker_half_cycle(bool high) const;
  void speaker_goes(bool high, uint64_t pit_clock);

  TimerChannel timer_;
  SpeakerChannel speaker_;
  EdgeListener listener_;
};
