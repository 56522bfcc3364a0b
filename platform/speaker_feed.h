// The speaker of a machine as 48 kHz mono samples: an observer of the speaker's edges that owns
// a synthesiser (speaker_synth.h) and renders it up to any moment of virtual time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/speaker_synth.h"

class SpeakerFeed : public MachineObserver {
 public:
  // Listens to `machine`'s speaker until destroyed, its synthesiser going on from `from` (a
  // fresh one at power-on; one that has heard every edge so far for a run that starts later).
  explicit SpeakerFeed(Machine& machine, const SpeakerSynth& from = SpeakerSynth())
      : machine_(machine), synth_(from) {
    machine.attach(*this, {.speaker = true});
  }
  ~SpeakerFeed() { machine_.detach(*this); }
  SpeakerFeed(const SpeakerFeed&) = delete;
  SpeakerFeed& operator=(const SpeakerFeed&) = delete;

  // Appends the samples before `pit_clock` not rendered yet (sample n is the sound at n / 48000
  // s of virtual time).
  void render_until(uint64_t pit_clock, std::vector<int16_t>& out) {
    synth_.render_until(pit_clock, out);
  }
  uint64_t samples_rendered() const { return synth_.samples_rendered(); }
  const SpeakerSynth& synth() const { return synth_; }

  void on_speaker(uint64_t pit_clock, bool on) override { synth_.set_level(pit_clock, on ? 1 : 0); }

 private:
  Machine& machine_;
  SpeakerSynth synth_;
};
