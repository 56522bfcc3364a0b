#include "host/run_loop.h"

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

void play_live(LiveFrontEnd& front_end, LiveShow& show) {
  RealTimePacer pacer;
  const ContinueSignal continue_signal;
  bool stopping = false;
  uint64_t time_breaks = show.time_breaks();
  for (;;) {
    if (ContinueSignal::take()) {
      pacer.restart();
      front_end.resume(show);
    }
    if (StopSignals::requested() && !stopping) {
      stopping = true;
      show.apply({Move::Kind::stop});
    }
    if (show.time_breaks() != time_breaks) {
      time_breaks = show.time_breaks();
      pacer.restart();
    }
    if (show.state().mode == LiveMode::paused) {
      front_end.wait_for_input(show);
      continue;
    }
    const Machine::StepEnd end = show.run_to_next_frame();
    if (end == Machine::StepEnd::program_ended) break;
    if (end == Machine::StepEnd::key_wait) {
      if (stopping) {
        show.machine().end_input();
      } else {
        front_end.wait_for_input(show);
      }
      continue;
    }
    const MachineTime now = show.machine().now();
    pacer.sleep_until_due(now);
    show.send_sound();
    const MachineTime delay = show.picture_delay();
    const LiveShow::Presented presented =
        show.present(now >= delay ? now - delay : 0, pacer.lag(now));
    if (presented != LiveShow::Presented::nothing) {
      front_end.draw(show, presented == LiveShow::Presented::late_frame);
    }
    front_end.take_input(show);
    if (stopping) StopSignals::press_key_when_asked(show.machine());
  }
  show.finish();
}
