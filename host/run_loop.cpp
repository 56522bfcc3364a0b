#include "host/run_loop.h"

#include "host/audio_out.h"
#include "host/pacer.h"
#include "host/stop_signals.h"

namespace {
// How much virtual time a flat-out step runs before it looks for a stop: a few ms of real time.
constexpr MachineTime flat_out_stride = units_per_second / 20;
}  // namespace

void run_flat_out(Machine& machine) {
  for (;;) {
    const Machine::StepEnd end = machine.run_until(machine.now() + flat_out_stride);
    if (end == Machine::StepEnd::program_ended) return;
    if (end == Machine::StepEnd::key_wait) machine.end_input();
    StopSignals::press_key_when_asked(machine);
  }
}

void play_live(LiveFrontEnd& front_end, LiveSound& sound) {
  RealTimePacer pacer;
  const ContinueSignal continue_signal;
  const MachineTime picture_delay = sound.delay_units();
  for (;;) {
    if (ContinueSignal::take()) {
      pacer.restart();
      front_end.resume();
    }
    Machine& machine = front_end.machine();
    const Machine::StepEnd end = machine.run_to_next_frame();
    if (end == Machine::StepEnd::program_ended) return;
    if (end == Machine::StepEnd::key_wait) {
      if (StopSignals::requested()) {
        machine.end_input();
      } else {
        front_end.wait_for_input(machine);
      }
      continue;
    }
    pacer.sleep_until_due(machine.now());
    sound.play_until(machine.pit_clock());
    const MachineTime now = machine.now();
    front_end.present(now >= picture_delay ? now - picture_delay : 0, pacer.lag(now));
    front_end.take_input(machine);
    if (front_end.hold()) pacer.restart();
    StopSignals::press_key_when_asked(front_end.machine());
  }
}
