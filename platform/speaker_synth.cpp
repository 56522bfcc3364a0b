#include "platform/speaker_synth.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/plain_math.h"

namespace {

using plain_math::pi;
using plain_math::sin_pi;

constexpr int step_table_size = SpeakerSynth::kernel_taps * SpeakerSynth::kernel_phases + 2;

// Kernel design. The sinc's corner sits just below Nyquist, and the window keeps the stop band
// below about -100 dB from 28 kHz up: a harmonic between 24 and 28 kHz folds to 20-24 kHz,
// above the audible band, while everything from 28 kHz up would fold into it.
constexpr double cutoff_per_sample = 23000.0 / SpeakerSynth::sample_rate_hz;
constexpr double kaiser_beta = 10.0;
// Simpson panels per phase step when integrating the kernel into the step table.
constexpr int panels_per_phase = 8;

// Modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x) {
  const double quarter_x2 = x * x * 0.25;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k <= 60; ++k) {
    term = term * quarter_x2 / static_cast<double>(k * k);
    sum += term;
  }
  return sum;
}

// The impulse response at x samples from its start, 0 <= x <= taps.
double kernel_at(double x, double window_norm) {
  constexpr double half = SpeakerSynth::kernel_taps / 2.0;
  const double u = x - half;
  const double r = u / half;
  const double window =
      bessel_i0(kaiser_beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / window_norm;
  const double sinc =
      u == 0.0 ? 2.0 * cutoff_per_sample : sin_pi(2.0 * cutoff_per_sample * u) / (pi * u);
  return window * sinc;
}

// The band-limited step at x = j / phases samples after a level change, in Q30, for j up to
// taps * phases, plus one padding entry for the interpolation at the very end.
std::array<int32_t, step_table_size> make_step_table() {
  constexpr int phases = SpeakerSynth::kernel_phases;
  constexpr int intervals = SpeakerSynth::kernel_taps * phases;
  const double window_norm = bessel_i0(kaiser_beta);
  const double panel = 1.0 / (phases * panels_per_phase);

  std::array<double, intervals + 1> integral{};
  double sum = 0.0;
  for (int j = 0; j < intervals; ++j) {
    // Composite Simpson over one phase step.
    double area = 0.0;
    for (int p = 0; p < panels_per_phase; ++p) {
      const double a = (j * panels_per_phase + p) * panel;
      area += (kernel_at(a, window_norm) + 4.0 * kernel_at(a + 0.5 * panel, window_norm) +
               kernel_at(a + panel, window_norm)) *
              (panel / 6.0);
    }
    sum += area;
    integral[j + 1] = sum;
  }

  std::array<int32_t, step_table_size> table{};
  constexpr double one = 1 << 30;
  for (int j = 0; j <= intervals; ++j) {
    table[j] = static_cast<int32_t>(std::floor(integral[j] / sum * one + 0.5));
  }
  // A finished step is exactly one whole level, so that no residue is ever left behind.
  table[intervals] = 1 << 30;
  table[intervals + 1] = 1 << 30;
  return table;
}

const std::array<int32_t, step_table_size>& step_table() {
  static const std::array<int32_t, step_table_size> table = make_step_table();
  return table;
}

// Units of int16 per unit of drive level, as loud as can be without ever clipping. The step
// overshoots by the kernel's negative area N on either side, so the band-limited level stays
// in [-N, 1 + N]; the DC blocker's mean stays in the same range, so its output stays within
// +-(1 + 2N).
int32_t safe_gain() {
  const auto& table = step_table();
  int64_t negative_area = 0;  // Q30
  for (size_t j = 0; j + 1 < table.size(); ++j) {
    negative_area += std::max<int64_t>(0, int64_t{table[j]} - table[j + 1]);
  }
  constexpr int64_t headroom = 32767 - 2;  // two units for the rounding of the fixed point
  return static_cast<int32_t>((headroom << 30) / ((int64_t{1} << 30) + 2 * negative_area));
}

}  // namespace

SpeakerSynth::SpeakerSynth() : increments_(128, 0) {}

int32_t SpeakerSynth::gain() {
  static const int32_t gain = safe_gain();
  return gain;
}

void SpeakerSynth::reserve_until(uint64_t sample_end) {
  const uint64_t needed = sample_end - next_sample_;
  if (needed <= increments_.size()) {
    return;
  }
  size_t size = increments_.size();
  while (size < needed) {
    size *= 2;
  }
  std::vector<int64_t> grown(size, 0);
  for (uint64_t n = next_sample_; n < pending_end_; ++n) {
    grown[n & (size - 1)] = increments_[n & (increments_.size() - 1)];
  }
  increments_ = std::move(grown);
}

void SpeakerSynth::set_level(uint64_t pit_clock, int level) {
  const int new_level = level != 0 ? 1 : 0;
  if (new_level == level_) {
    return;
  }
  const int64_t delta = new_level - level_;
  level_ = new_level;

  // The edge lies at sample position scaled / pit_clock_hz: a whole sample and a remainder,
  // both exact.
  const uint64_t scaled = pit_clock * sample_rate_hz;
  uint64_t first_sample = scaled / pit_clock_hz + 1;  // the first sample after the edge
  uint64_t remainder = scaled % pit_clock_hz;
  if (first_sample < next_sample_) {
    first_sample = next_sample_;
    remainder = 0;
  }
  reserve_until(first_sample + kernel_taps + 1);
  const uint64_t mask = increments_.size() - 1;

  // Sample first_sample + k lies k + 1 - remainder / pit_clock_hz samples after the edge. In
  // table steps with 16 fraction bits: ((k + 1) * phases << 16) - phase_offset.
  const auto& table = step_table();
  const uint64_t phase_offset = remainder * (uint64_t{kernel_phases} << 16) / pit_clock_hz;
  int64_t previous = 0;
  for (int k = 0; k < kernel_taps; ++k) {
    const uint64_t position = (uint64_t(k + 1) * kernel_phases << 16) - phase_offset;
    const auto index = static_cast<size_t>(position >> 16);
    const int64_t fraction = static_cast<int64_t>(position & 0xFFFF);
    const int64_t step =
        table[index] + (((int64_t{table[index + 1]} - table[index]) * fraction + 0x8000) >> 16);
    increments_[static_cast<size_t>((first_sample + k) & mask)] += delta * (step - previous);
    previous = step;
  }
  increments_[static_cast<size_t>((first_sample + kernel_taps) & mask)] +=
      delta * ((int64_t{1} << level_shift) - previous);
  pending_end_ = std::max(pending_end_, first_sample + kernel_taps + 1);
}

void SpeakerSynth::render_until(uint64_t pit_clock, std::vector<int16_t>& out) {
  const uint64_t end = (pit_clock * sample_rate_hz + pit_clock_hz - 1) / pit_clock_hz;
  if (end <= next_sample_) {
    return;
  }
  out.reserve(out.size() + static_cast<size_t>(end - next_sample_));
  const uint64_t mask = increments_.size() - 1;
  constexpr int64_t round_level = int64_t{1} << (level_shift - 1);
  constexpr int64_t round_mean = int64_t{1} << (dc_shift - 1);
  const int64_t gain = SpeakerSynth::gain();
  for (uint64_t n = next_sample_; n < end; ++n) {
    if (n < pending_end_) {
      int64_t& increment = increments_[static_cast<size_t>(n & mask)];
      band_limited_level_ += increment;
      increment = 0;
    }
    // One-pole DC blocker: y[n] = x[n] - mean[n-1], mean[n] = mean[n-1] + y[n] / 4096.
    const int64_t blocked = band_limited_level_ - ((dc_mean_ + round_mean) >> dc_shift);
    dc_mean_ += blocked;
    const int64_t sample = (blocked * gain + round_level) >> level_shift;
    out.push_back(static_cast<int16_t>(std::clamp<int64_t>(sample, -32768, 32767)));
  }
  next_sample_ = end;
}
