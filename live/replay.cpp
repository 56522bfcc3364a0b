#include "live/replay.h"

#include <algorithm>
#include <vector>

namespace {

// A synthesiser that hears the speaker and throws its samples away: rendered up to each edge as
// it comes (never past an edge still to be told), so that its state is a whole run's; and so
// are the cone's, when one hears them.
class UnheardSpeaker : public MachineObserver {
 public:
  explicit UnheardSpeaker(Machine& machine, SpeakerCone* cone = nullptr)
      : machine_(machine), cone_(cone) {
    machine.attach(*this, {.speaker = true});
  }
  UnheardSpeaker(const UnheardSpeaker&) = delete;
  UnheardSpeaker& operator=(const UnheardSpeaker&) = delete;

  void on_speaker(uint64_t pit_clock, bool on) override {
    render_until(pit_clock);
    synth_.set_level(pit_clock, on ? 1 : 0);
  }

  // Stops listening (every edge up to now is told first) and renders up to now.
  SpeakerSynth finish() {
    machine_.detach(*this);
    render_until(machine_.pit_clock());
    return synth_;
  }

 private:
  void render_until(uint64_t pit_clock) {
    synth_.render_until(pit_clock, unheard_);
    if (cone_ != nullptr) cone_->filter(unheard_.data(), unheard_.size());
    unheard_.clear();
  }

  Machine& machine_;
  SpeakerCone* cone_;
  SpeakerSynth synth_;
  std::vector<int16_t> unheard_;
};

}  // namespace

void replay_unheard(Machine& machine, int32_t pass) {
  while (machine.pass() < pass && machine.run_to_status_check() == Machine::StepEnd::reached) {
  }
}

SpeakerSynth replay_to_pass(Machine& machine, int32_t pass, SpeakerCone* cone) {
  UnheardSpeaker speaker(machine, cone);
  replay_unheard(machine, pass);
  return speaker.finish();
}

SpeakerSynth replay_to_pass(Machine& machine, int32_t pass, int32_t on_the_way,
                            const std::function<void()>& there, SpeakerCone* cone) {
  UnheardSpeaker speaker(machine, cone);
  replay_unheard(machine, std::min(on_the_way, pass));
  there();
  replay_unheard(machine, pass);
  return speaker.finish();
}

SpeakerSynth replay_heard_to(Machine& machine, int32_t pass, MachineTime now, SpeakerCone* cone) {
  UnheardSpeaker speaker(machine, cone);
  replay_unheard(machine, pass);
  while (machine.now() < now && machine.run_to_next_frame() == Machine::StepEnd::reached) {
  }
  return speaker.finish();
}
