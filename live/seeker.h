// How a live show goes to another moment: a machine cannot be copied (the program runs on its
// own stack), so every step back or jump is a fresh machine with the program loaded, replayed
// from power-on (replay.h). Loading the program, and what else watches a run's machine (its
// key script, its standard output), are the application's business; the live show gets fresh
// machines through this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/speaker_cone.h"
#include "platform/speaker_synth.h"

class Seeker {
 public:
  virtual ~Seeker() = default;
  // Why this run cannot go back or jump (its outputs describe one continuous run), as a short
  // phrase for the paused line; empty when it can.
  virtual std::string refusal() const = 0;
  // Replaces the machine the run plays by a fresh one, the program loaded and nothing run yet,
  // watched as the run's machines are (its key script among them), and returns it. The old
  // machine is gone: nothing may watch it any more.
  virtual Machine& fresh_machine() = 0;
  // The pass at whose status check the run's key script has a key waiting (--key-at); none
  // without one.
  virtual std::optional<int32_t> key_at() const { return std::nullopt; }

  // A fresh machine at the moment `current` stands at (its pass and virtual time, at a frame's
  // end), replayed with the speaker heard, so that sound made from `synth` goes on as the whole
  // run's would: for play to go on after seeks made unheard; so does a `cone` that heard it.
  // Nothing may watch `current` any more: it is replaced.
  Machine& fresh_machine_heard_at(const Machine& current, SpeakerSynth& synth,
                                  SpeakerCone* cone = nullptr);
};
