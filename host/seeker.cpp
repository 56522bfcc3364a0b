#include "host/seeker.h"

#include "host/replay.h"

Machine& Seeker::fresh_machine_heard_at(const Machine& current, SpeakerSynth& synth) {
  const int32_t pass = current.pass();
  const MachineTime now = current.now();
  Machine& machine = fresh_machine();
  synth = replay_heard_to(machine, pass, now);
  return machine;
}

MoveWay way_to(int32_t here, int32_t target, bool stepping, const Seeker* seeker,
               std::string& refusal) {
  if (target == here) return MoveWay::stay;
  if (stepping && target > here) return MoveWay::run_on;
  const std::string reason = seeker != nullptr ? seeker->refusal() : "no seeker";
  if (reason.empty()) return MoveWay::fresh_machine;
  refusal = reason;
  return MoveWay::refused;
}
