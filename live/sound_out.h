// Where a live show's sound goes: the audio device of a front-end (SDL's for the window and the
// terminal, the page's worklet), fed with the machine's 48 kHz samples in order. A pause, and a
// move to another moment, fade the sound out and back in over a few milliseconds: a square wave
// stopped or started at full swing clicks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/speaker_synth.h"

inline constexpr int sound_rate_hz = SpeakerSynth::sample_rate_hz;
// A pause's fade out and a resume's fade in: 5 ms.
inline constexpr int fade_samples = sound_rate_hz * 5 / 1000;

class SoundOut {
 public:
  virtual ~SoundOut() = default;
  // The show's next samples.
  virtual void play(std::span<const int16_t> samples) = 0;
  // The show pauses, or is about to go elsewhere: what is playing fades out and the device
  // plays nothing more until fade_in. Past what is still queued, the fade goes on from the last
  // sample the device plays, held (fade_out_ramp), so the sound never stops in one step.
  virtual void fade_out() = 0;
  // The show plays again. With `go_on`, the sound goes on where fade_out stopped it, fading in;
  // else what was held back is dropped, and the next samples (the show's sample `next_sample`
  // on) fade in from silence.
  virtual void fade_in(bool go_on, uint64_t next_sample) = 0;
  // How long after the machine makes a moment it is heard: a front-end paced by the wall clock
  // holds its picture back as long.
  virtual MachineTime delay() const { return 0; }
  // The show is over: what is queued plays out.
  virtual void drain() {}
};

// The fade out: `fade_samples` samples from the first of `queued` (what the device has yet to
// play) on, times a ramp from 1 down to 0; past the queued ones, the last of them (or, with none,
// `last_played`) held.
std::vector<int16_t> fade_out_ramp(std::span<const int16_t> queued, int16_t last_played);
// The fade in over the next samples: `done` of the ramp's `fade_samples` steps are behind; the
// samples are scaled in place and `done` goes on.
void fade_in_ramp(std::span<int16_t> samples, int& done);
