// The PC speaker as a sound card: turns the speaker's two-level drive signal into 48 kHz
// 16-bit mono PCM.
//
// The cone is driven by PIT channel 2's output through the gate bits of port 61h, a signal that
// is either high or low. A square wave has harmonics far above 24 kHz; sampled naively they fold
// back into the audible band (a 2 kHz tone whines with aliases). So every level change is added
// as a band-limited step: the running integral of a Kaiser-windowed sinc, 32 samples long, read
// from a table of 64 phases per sample with linear interpolation between phases. A gentle DC
// blocker (a one-pole high-pass near 1.9 Hz, like the cone's own) follows, so that a tone far
// above hearing, such as divisor 18 (66 kHz), settles at the mid level and is silence.
//
// Pure signal processing: no I/O and no clock of its own. Time is the PIT's input clock, counted
// from 0. Everything after the kernel table is integer arithmetic, and the table is built with
// basic IEEE double operations only (no library sin or exp), so the same input gives the same
// samples on every machine.
//
// The kernel is causal and linear-phase: the output lags the speaker by 16 samples (1/3 ms).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

class SpeakerSynth {
 public:
  // The 8253/8254's input clock.
  static constexpr uint64_t pit_clock_hz = ::pit_clock_hz;
  static constexpr uint64_t sample_rate_hz = 48000;

  // Band-limited step: length in output samples and interpolated phases per sample.
  static constexpr int kernel_taps = 32;
  static constexpr int kernel_phases = 64;

  SpeakerSynth();

  // The speaker's drive level changes to level (nonzero: driven) at pit_clock. Changes come in
  // time order; one that is earlier than the last sample already rendered is taken at the
  // earliest time still open. pit_clock must stay below 2^64 / 48000 (about ten years).
  void set_level(uint64_t pit_clock, int level);

  // Appends to out every sample n whose time n / 48000 s lies before pit_clock and that was not
  // rendered yet.
  void render_until(uint64_t pit_clock, std::vector<int16_t>& out);

  // Samples rendered so far.
  uint64_t samples_rendered() const { return next_sample_; }

  // Output units per unit of drive level: a square swings between -gain/2 and +gain/2. Worked
  // out with the kernel's table on first use, so that a run with nobody listening never builds
  // them.
  static int32_t gain();

 private:
  // Fixed point of the band-limited level: 1.0 is 2^30.
  static constexpr int level_shift = 30;
  // DC blocker: the tracked mean moves by 2^-12 of the difference per sample, a corner of
  // 48000 / (2 pi 4096), about 1.9 Hz.
  static constexpr int dc_shift = 12;

  void reserve_until(uint64_t sample_end);

  // Per-sample increments of the band-limited level, indexed by sample number modulo the size
  // (a power of two). Holds samples next_sample_ to pending_end_.
  std::vector<int64_t> increments_;
  uint64_t next_sample_ = 0;
  uint64_t pending_end_ = 0;
  int level_ = 0;
  int64_t band_limited_level_ = 0;  // Q30
  int64_t dc_mean_ = 0;             // Q42: the DC blocker's tracked mean
};
