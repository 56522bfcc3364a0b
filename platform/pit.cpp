#include "platform/pit.h"

#include <limits>

namespace {
uint32_t effective(uint32_t count) {
  return count == 1 ? 2 : count;
}
}  // namespace

Pit::Pit() = default;

uint64_t Pit::next_timer_edge(uint64_t pit_clock) const {
  const Channel& c = channels_[0];
  if (!c.counting) return std::numeric_limits<uint64_t>::max();
  uint64_t start = c.start;
  uint64_t period = effective(c.count);
  if (c.pending != 0 && pit_clock > c.pending_at) {
    start = c.pending_at;
    period = effective(c.pending);
  }
  if (pit_clock <= start) return start + period;
  const uint64_t periods = (pit_clock - start + period - 1) / period;
  return start + periods * period;
}

void Pit::settle_channel0(uint64_t pit_clock) {
  Channel& c = channels_[0];
  if (c.pending != 0 && pit_clock > c.pending_at) {
    c.start = c.pending_at;
    c.count = c.pending;
    c.pending = 0;
  }
}

void Pit::write_port(uint16_t port, uint8_t value, uint64_t pit_clock) {
  if (port == 0x43) {
    const int channel = value >> 6;
    if (channel != 0 && channel != 2) return;  // channel 1 is not modelled; 3 is read-back
    Channel& c = channels_[channel];
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch command
      if (!c.latched) {
        c.latch = current_value(channel, pit_clock);
        c.latched = true;
        c.read_high_next = false;
      }
      return;
    }
    if (channel == 2) run_channel2(pit_clock);
    if (channel == 0) settle_channel0(pit_clock);
    // A mode byte stops the count and sets the output high until a count is written.
    c.access = access;
    c.mode = (value >> 1) & 7;
    c.high_byte_next = false;
    c.read_high_next = false;
    c.latched = false;
    c.counting = false;
    c.pending = 0;
    if (channel == 2 && !out2_) {
      out2_ = true;
      if (edge_listener_) edge_listener_(pit_clock, true);
    }
    return;
  }
  if (port == 0x40) write_count(0, value, pit_clock);
  if (port == 0x42) write_count(2, value, pit_clock);
}

void Pit::write_count(int channel, uint8_t value, uint64_t pit_clock) {
  Channel& c = channels_[channel];
  switch (c.access) {
    case 1:
      load_count(channel, value, pit_clock);
      break;
    case 2:
      load_count(channel, static_cast<uint32_t>(value) << 8, pit_clock);
      break;
    default:
      if (!c.high_byte_next) {
        c.low_byte = value;
        c.high_byte_next = true;
      } else {
        c.high_byte_next = false;
        load_count(channel, static_cast<uint32_t>(value) << 8 | c.low_byte, pit_clock);
      }
  }
}

void Pit::load_count(int channel, uint32_t count, uint64_t pit_clock) {
  Channel& c = channels_[channel];
  if (count == 0) count = 65536;
  if (channel == 0) {
    settle_channel0(pit_clock);
    if (c.counting) {
      // A rate generator takes a new count at the end of the current period.
      c.pending_at = next_timer_edge(pit_clock + 1);
      c.pending = count;
    } else {
      // The count is loaded on the next clock, and counting starts there.
      c.count = count;
      c.start = pit_clock + 1;
      c.counting = true;
    }
    return;
  }
  run_channel2(pit_clock);
  if (c.counting) {
    // A square wave takes a new count at the end of the current half-cycle.
    c.pending = count;
    return;
  }
  c.count = count;
  c.counting = true;
  if (gate2_) half_end2_ = pit_clock + 1 + half_cycle(true);
}

uint32_t Pit::half_cycle(bool high) const {
  const uint32_t n = effective(channels_[2].count);
  return high ? (n + 1) / 2 : n / 2;
}

void Pit::run_channel2(uint64_t pit_clock) {
  Channel& c = channels_[2];
  if (c.counting && gate2_) {
    while (half_end2_ <= pit_clock) {
      out2_ = !out2_;
      if (edge_listener_) edge_listener_(half_end2_, out2_);
      if (c.pending != 0) {
        c.count = c.pending;
        c.pending = 0;
      }
      half_end2_ += half_cycle(out2_);
    }
  }
  clock2_ = pit_clock;
}

void Pit::set_channel2_gate(bool gate, uint64_t pit_clock) {
  run_channel2(pit_clock);
  if (gate == gate2_) return;
  gate2_ = gate;
  Channel& c = channels_[2];
  if (!out2_) {
    // A low gate forces the output high; a rising gate restarts the wave from its high half.
    out2_ = true;
    if (edge_listener_) edge_listener_(pit_clock, true);
  }
  if (gate && c.counting) {
    if (c.pending != 0) {
      c.count = c.pending;
      c.pending = 0;
    }
    half_end2_ = pit_clock + 1 + half_cycle(true);
  }
}

bool Pit::channel2_output(uint64_t pit_clock) {
  run_channel2(pit_clock);
  return out2_;
}

uint16_t Pit::current_value(int channel, uint64_t pit_clock) {
  Channel& c = channels_[channel];
  if (!c.counting) return static_cast<uint16_t>(c.count);
  if (channel == 0) {
    settle_channel0(pit_clock);
    const uint64_t remaining = next_timer_edge(pit_clock + 1) - pit_clock;
    return static_cast<uint16_t>(remaining);
  }
  run_channel2(pit_clock);
  // A mode-3 counter counts down by two through each half-cycle.
  const uint64_t remaining = half_end2_ > pit_clock ? half_end2_ - pit_clock : 0;
  return static_cast<uint16_t>(remaining * 2);
}

uint8_t Pit::read_port(uint16_t port, uint64_t pit_clock) {
  if (port != 0x40 && port != 0x42) return 0xFF;
  const int channel = port == 0x40 ? 0 : 2;
  Channel& c = channels_[channel];
  const uint16_t value = c.latched ? c.latch : current_value(channel, pit_clock);
  uint8_t result = 0;
  switch (c.access) {
    case 1:
      result = static_cast<uint8_t>(value);
      c.latched = false;
      break;
    case 2:
      result = static_cast<uint8_t>(value >> 8);
      c.latched = false;
      break;
    default:
      result = c.read_high_next ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
      if (c.read_high_next) c.latched = false;
      c.read_high_next = !c.read_high_next;
  }
  return result;
}
