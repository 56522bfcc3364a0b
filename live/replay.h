// Any moment of the show at once. The show is a pure function of the pass and the key script,
// so a moment is reached exactly by replaying from power-on, unseen and unheard: no picture is
// composed and no read of the retrace poll is told, so the machine passes through the polling in
// closed form (the whole show in a few tens of milliseconds).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine.h"
#include "platform/speaker_cone.h"
#include "platform/speaker_synth.h"

// Runs `machine` (the program loaded, nothing run yet, nothing watching) to the status check
// that begins `pass`, and returns before it answers. Returns a synthesiser that has heard every
// edge of the speaker so far: sound made from it goes on as in a whole run, without a click.
// A `cone` hears every sample on the way, so that it too stands where a whole run's would.
SpeakerSynth replay_to_pass(Machine& machine, int32_t pass, SpeakerCone* cone = nullptr);
// The same, stopping on the way at the status check that begins pass `on_the_way` to call
// `there`: for an observer that wants to see the last passes before `pass` (the inspector's
// strip of the last whole frame).
SpeakerSynth replay_to_pass(Machine& machine, int32_t pass, int32_t on_the_way,
                            const std::function<void()>& there, SpeakerCone* cone = nullptr);

// The same run with nothing listening to the speaker: the quickest way to a moment when no sound
// is wanted yet (a paused show that steps back or jumps). Passes through the same states.
void replay_unheard(Machine& machine, int32_t pass);

// Runs `machine` (loaded, nothing run yet) to the moment `now` of a live run that stands after
// the status check that begins `pass`, at a frame's end (where a live front-end stops), the
// speaker heard: the synthesiser returned goes on as the whole run's would from there, and so
// does a `cone` that heard it.
SpeakerSynth replay_heard_to(Machine& machine, int32_t pass, MachineTime now,
                             SpeakerCone* cone = nullptr);
