// A plain speaker synthesiser for this branch until the band-limited SpeakerSynth of
// platform/speaker_synth.h is in the tree: host/audio_out.h takes that one as soon as it exists,
// and this file can then go. Same two operations: each sample is the mean drive level over the
// 1/48000 s before it (a box filter, which keeps most of the aliasing away), then a one-pole DC
// blocker.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

class InterimSpeakerSynth {
 public:
  static constexpr uint64_t pit_clock_hz = 1193182;
  static constexpr uint64_t sample_rate_hz = 48000;

  void set_level(uint64_t pit_clock, int level) { changes_.push_back({pit_clock, level != 0}); }

  // Appends every sample n with n / 48000 s before pit_clock that was not rendered yet.
  void render_until(uint64_t pit_clock, std::vector<int16_t>& out) {
    // Times in units of 1 / (1193182 * 48000) s: a PIT clock is 48000, a sample 1193182.
    const uint64_t end = pit_clock * sample_rate_hz;
    while (next_sample_ * pit_clock_hz < end) {
      const uint64_t to = next_sample_ * pit_clock_hz;
      const uint64_t from = next_sample_ == 0 ? 0 : to - pit_clock_hz;
      uint64_t high_units = 0;
      uint64_t at = from;
      while (!changes_.empty() && changes_.front().pit_clock * sample_rate_hz < to) {
        const uint64_t change = changes_.front().pit_clock * sample_rate_hz;
        if (change > at) {
          if (level_) high_units += change - at;
          at = change;
        }
        level_ = changes_.front().on;
        changes_.pop_front();
      }
      if (level_) high_units += to - at;
      // The mean level, 0 to full scale; the DC blocker's mean follows it by 1/4096 a sample.
      const int64_t x = static_cast<int64_t>(high_units * full_scale / pit_clock_hz);
      mean_q12_ += (x * 4096 - mean_q12_) / 4096;
      out.push_back(static_cast<int16_t>(x - mean_q12_ / 4096));
      ++next_sample_;
    }
  }

 private:
  static constexpr uint64_t full_scale = 16000;  // a square swings +-8000
  struct Change {
    uint64_t pit_clock;
    bool on;
  };
  std::deque<Change> changes_;
  uint64_t next_sample_ = 0;
  bool level_ = false;
  int64_t mean_q12_ = 0;
};
