#include "platform/pit.h"

#include <limits>

namespace {
uint32_t effective(uint32_t count) {
  return count == 1 ? 2 : count;
}
}  // namespace

// --- what the processor sees ---

void Pit::CountRegister::program(uint8_t control) {
  // A mode byte stops the count until a new one is written.
  access = PitControlWord::access.of(control);
  mode = PitControlWord::mode.of(control);
  high_byte_next = false;
  read_high_next = false;
  latched = false;
}

void Pit::CountRegister::latch_count(uint16_t value) {
  latch = value;
  latched = true;
  read_high_next = false;
}

std::optional<uint32_t> Pit::CountRegister::write(uint8_t value) {
  uint32_t count = 0;
  switch (access) {
    case PitControlWord::low_byte:
      count = value;
      break;
    case PitControlWord::high_byte:
      count = static_cast<uint32_t>(value) << 8;
      break;
    default:  // low, then high
      high_byte_next = !high_byte_next;
      if (high_byte_next) {
        low_byte = value;
        return std::nullopt;
      }
      count = static_cast<uint32_t>(value) << 8 | low_byte;
  }
  return count == 0 ? 65536 : count;
}

uint8_t Pit::CountRegister::read(uint16_t value) {
  switch (access) {
    case PitControlWord::low_byte:
      latched = false;
      return static_cast<uint8_t>(value);
    case PitControlWord::high_byte:
      latched = false;
      return static_cast<uint8_t>(value >> 8);
    default: {  // low, then high
      const bool high = read_high_next;
      read_high_next = !read_high_next;
      if (high) latched = false;
      return static_cast<uint8_t>(high ? value >> 8 : value);
    }
  }
}

// --- the ports ---

void Pit::write_port(uint16_t port, uint8_t value, uint64_t pit_clock) {
  switch (port) {
    case Port::pit_mode_control: {
      const uint8_t channel = PitControlWord::counter.of(value);
      const bool latch_command = PitControlWord::access.of(value) == PitControlWord::counter_latch;
      if (channel == 0) {
        // A second latch command before the count is read changes nothing.
        if (latch_command && !timer_.io.latched) timer_.io.latch_count(timer_value(pit_clock));
        if (latch_command) return;
        settle_timer(pit_clock);
        timer_.io.program(value);
        timer_.counting = false;
        timer_.pending = 0;
      } else if (channel == 2) {
        if (latch_command && !speaker_.io.latched) {
          speaker_.io.latch_count(speaker_value(pit_clock));
        }
        if (latch_command) return;
        run_speaker(pit_clock);
        speaker_.io.program(value);
        speaker_.counting = false;
        speaker_.pending = 0;
        // A mode byte sets the output high.
        if (!speaker_.output) speaker_goes(true, pit_clock);
      }
      return;
    }
    case Port::pit_channel0:
      if (const std::optional<uint32_t> count = timer_.io.write(value)) {
        load_timer(*count, pit_clock);
      }
      return;
    case Port::pit_channel2:
      if (const std::optional<uint32_t> count = speaker_.io.write(value)) {
        load_speaker(*count, pit_clock);
      }
      return;
    default:
      return;
  }
}

uint8_t Pit::read_port(uint16_t port, uint64_t pit_clock) {
  if (port == Port::pit_channel0) {
    return timer_.io.read(timer_.io.latched ? timer_.io.latch : timer_value(pit_clock));
  }
  if (port == Port::pit_channel2) {
    return speaker_.io.read(speaker_.io.latched ? speaker_.io.latch : speaker_value(pit_clock));
  }
  return 0xFF;
}

// --- channel 0 ---

uint64_t Pit::timer_edge_at_or_after(uint64_t pit_clock) const {
  if (!timer_.counting) return std::numeric_limits<uint64_t>::max();
  uint64_t start = timer_.start;
  uint64_t period = effective(timer_.count);
  if (timer_.pending != 0 && pit_clock > timer_.pending_at) {
    start = timer_.pending_at;
    period = effective(timer_.pending);
  }
  if (pit_clock <= start) return start + period;
  const uint64_t periods = (pit_clock - start + period - 1) / period;
  return start + periods * period;
}

void Pit::settle_timer(uint64_t pit_clock) {
  if (timer_.pending != 0 && pit_clock > timer_.pending_at) {
    timer_.start = timer_.pending_at;
    timer_.count = timer_.pending;
    timer_.pending = 0;
  }
}

void Pit::load_timer(uint32_t count, uint64_t pit_clock) {
  settle_timer(pit_clock);
  if (timer_.counting) {
    // A rate generator takes a new count at the end of the current period.
    timer_.pending_at = timer_edge_at_or_after(pit_clock + 1);
    timer_.pending = count;
    return;
  }
  // The count is loaded on the next clock, and counting starts there.
  timer_.count = count;
  timer_.start = pit_clock + 1;
  timer_.counting = true;
}

uint16_t Pit::timer_value(uint64_t pit_clock) {
  if (!timer_.counting) return static_cast<uint16_t>(timer_.count);
  settle_timer(pit_clock);
  return static_cast<uint16_t>(timer_edge_at_or_after(pit_clock + 1) - pit_clock);
}

// --- channel 2 ---

uint32_t Pit::speaker_half_cycle(bool high) const {
  const uint32_t n = effective(speaker_.count);
  return high ? (n + 1) / 2 : n / 2;
}

void Pit::speaker_goes(bool high, uint64_t pit_clock) {
  speaker_.output = high;
  if (listener_) listener_(pit_clock, high);
}

void Pit::run_speaker(uint64_t pit_clock) {
  SpeakerChannel& c = speaker_;
  if (!c.counting || !c.gate) return;
  while (c.half_end <= pit_clock) {
    if (!listener_ && c.pending == 0) {
      // Nobody hears the edges: whole periods leave the wave where it was.
      const uint64_t period = effective(c.count);
      c.half_end += (pit_clock - c.half_end) / period * period;
    }
    speaker_goes(!c.output, c.half_end);
    if (c.pending != 0) {
      c.count = c.pending;
      c.pending = 0;
    }
    c.half_end += speaker_half_cycle(c.output);
  }
}

void Pit::load_speaker(uint32_t count, uint64_t pit_clock) {
  run_speaker(pit_clock);
  if (speaker_.counting) {
    // A square wave takes a new count at the end of the current half-cycle.
    speaker_.pending = count;
    return;
  }
  speaker_.count = count;
  speaker_.counting = true;
  if (speaker_.gate) {
    speaker_.half_end = pit_clock + 1 + speaker_half_cycle(true);
  } else {
    // Loaded on the next clock, the counter stands until the gate rises.
    speaker_.held = static_cast<uint16_t>(effective(count) & ~1u);
  }
}

void Pit::set_speaker_gate(bool gate, uint64_t pit_clock) {
  run_speaker(pit_clock);
  if (gate == speaker_.gate) return;
  // A low gate stops the counter where it stands.
  if (!gate && speaker_.counting) speaker_.held = speaker_value(pit_clock);
  speaker_.gate = gate;
  // A low gate forces the output high; a rising gate restarts the wave from its high half.
  if (!speaker_.output) speaker_goes(true, pit_clock);
  if (gate && speaker_.counting) {
    if (speaker_.pending != 0) {
      speaker_.count = speaker_.pending;
      speaker_.pending = 0;
    }
    speaker_.half_end = pit_clock + 1 + speaker_half_cycle(true);
  }
}

bool Pit::speaker_output(uint64_t pit_clock) {
  run_speaker(pit_clock);
  return speaker_.output;
}

// A square wave's counter is loaded with the count, less one when it is odd, at each change of
// the output, and counts down by two a clock. An odd count's high half is a clock longer: the
// counter stands at 0 for that clock.
uint16_t Pit::speaker_value(uint64_t pit_clock) {
  if (!speaker_.counting) return static_cast<uint16_t>(speaker_.count);
  if (!speaker_.gate) return speaker_.held;
  run_speaker(pit_clock);
  const uint64_t clocks_left = speaker_.half_end - pit_clock;  // of this half, 1 at the least
  const bool odd_high_half = (effective(speaker_.count) & 1) != 0 && speaker_.output;
  return static_cast<uint16_t>(clocks_left * 2 - (odd_high_half ? 2 : 0));
}
