#include "live/seeker.h"

#include "live/replay.h"

Machine& Seeker::fresh_machine_heard_at(const Machine& current, SpeakerSynth& synth,
                                        SpeakerCone* cone) {
  const int32_t pass = current.pass();
  const MachineTime now = current.now();
  Machine& machine = fresh_machine();
  synth = replay_heard_to(machine, pass, now, cone);
  return machine;
}
