#include "live/sound_out.h"

std::vector<int16_t> fade_out_ramp(std::span<const int16_t> queued, int16_t last_played) {
  const int16_t held = !queued.empty() ? queued.back() : last_played;
  std::vector<int16_t> ramp(fade_samples);
  for (int i = 0; i < fade_samples; ++i) {
    const int sample = i < std::ssize(queued) ? queued[static_cast<size_t>(i)] : held;
    ramp[static_cast<size_t>(i)] = static_cast<int16_t>(sample * (fade_samples - i) / fade_samples);
  }
  return ramp;
}

void fade_in_ramp(std::span<int16_t> samples, int& done) {
  for (int16_t& sample : samples) {
    if (done >= fade_samples) return;
    sample = static_cast<int16_t>(sample * done / fade_samples);
    ++done;
  }
}
