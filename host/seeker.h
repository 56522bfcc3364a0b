// How a live front-end goes to another moment of the show: a machine cannot be copied (the
// program runs on its own stack), so every step back or jump is a fresh machine with the
// program loaded, replayed from power-on (replay.h). Loading the program is the application's
// business; the front-end gets it through this.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "platform/speaker_synth.h"

class Seeker {
 public:
  virtual ~Seeker() = default;
  // Why this run cannot go back or jump (its outputs describe one continuous run), as a short
  // phrase for the paused line; empty when it can.
  virtual std::string refusal() const = 0;
  // Replaces the machine the run plays by a fresh one, the program loaded and nothing run yet,
  // and returns it. The old machine is gone: nothing may watch it any more.
  virtual Machine& fresh_machine() = 0;

  // A fresh machine at the moment `current` stands at (its pass and virtual time, at a frame's
  // end), replayed with the speaker heard, so that sound made from `synth` goes on as the whole
  // run's would: for play to go on after seeks made unheard. Nothing may watch `current` any
  // more: it is replaced.
  Machine& fresh_machine_heard_at(const Machine& current, SpeakerSynth& synth);
};

// How a paused front-end gets from pass `here` to `target`: a step forward runs the machine on;
// going back or a jump needs a fresh machine, which the seeker may refuse (the reason then in
// `refusal`, untouched otherwise).
enum class MoveWay { stay, run_on, fresh_machine, refused };
MoveWay way_to(int32_t here, int32_t target, bool stepping, const Seeker* seeker,
               std::string& refusal);
