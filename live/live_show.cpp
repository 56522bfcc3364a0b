#include "live/live_show.h"

#include <algorithm>

#include "live/key_script.h"
#include "live/replay.h"
#include "platform/text_cursor.h"

LiveShow::LiveShow(Machine& machine, const SpeakerSynth& sound_from, Seeker* seeker,
                   SoundOut* sound, LiveShowOptions options)
    : machine_(&machine),
      seeker_(seeker),
      sound_(sound),
      options_(std::move(options)),
      cone_(options_.cone) {
  rules_.last_pass = options_.show.last_pass;
  rules_.refusal = seeker_ != nullptr ? seeker_->refusal() : "no seeker";
  rules_.key_at = seeker_ != nullptr ? seeker_->key_at() : std::nullopt;
  state_.position = std::clamp(machine.pass(), 0, rules_.last_pass);
  if (options_.console_on_screen) machine.show_console_on_screen();
  watch(sound_from);
  // Until the first frame made from here comes through, the picture as the machine stands: at
  // the status check that begins a pass, the one right after the pass before.
  shown_ = as_it_stands(machine.pass() - 1, machine.now(), machine.retraces());
}

ShownFrame LiveShow::as_it_stands(int32_t pass, MachineTime time, uint64_t number) const {
  ShownFrame frame;
  frame.pass = pass;
  frame.time = time;
  frame.number = number;
  if (options_.pictures) {
    auto picture = std::make_shared<Frame>();
    machine_->compose_now(*picture);
    frame.picture = std::move(picture);
  }
  if (options_.cells) frame.cells = std::make_shared<const CellView>(machine_->cells_now());
  return frame;
}

LiveShow::~LiveShow() {
  unwatch();
}

void LiveShow::watch(const std::optional<SpeakerSynth>& sound_from) {
  machine_->attach(*this, {.frames = true, .pictures = options_.pictures});
  if (sound_ != nullptr && sound_from)
    feed_ = std::make_unique<SpeakerFeed>(*machine_, *sound_from);
  if (inspecting_ && !inspector_) {
    inspector_ = std::make_unique<Inspector>(*machine_, options_.show.scenes);
  }
}

void LiveShow::unwatch() {
  inspector_.reset();
  feed_.reset();
  machine_->detach(*this);
}

// --- playing ---

Machine::StepEnd LiveShow::ran(Machine::StepEnd end) {
  if (end != Machine::StepEnd::program_ended || state_.mode == LiveMode::ended) return end;
  state_.mode = LiveMode::ended;
  if (options_.console_on_screen) {
    ended_at_ = machine_->now();
    waiting_.push_back(final_screen(0));
  }
  return end;
}

Machine::StepEnd LiveShow::run_to_next_frame() {
  if (state_.mode == LiveMode::ended) return Machine::StepEnd::program_ended;
  if (state_.mode == LiveMode::paused) return Machine::StepEnd::reached;
  return ran(machine_->run_to_next_frame());
}

Machine::StepEnd LiveShow::run_until(MachineTime time) {
  if (state_.mode == LiveMode::ended) return Machine::StepEnd::program_ended;
  if (state_.mode == LiveMode::paused) return Machine::StepEnd::reached;
  return ran(machine_->run_until(time));
}

uint64_t LiveShow::known_sound_until() const {
  return machine_->program_ended() ? machine_->pit_clock() : latest_retrace_clock_;
}

void LiveShow::render_sound() {
  samples_.clear();
  feed_->render_until(known_sound_until(), samples_);
  if (cone_) cone_->filter(samples_.data(), samples_.size());
}

void LiveShow::send_sound() {
  if (!feed_ || state_.mode == LiveMode::paused) return;
  render_sound();
  if (!samples_.empty()) sound_->play(samples_);
}

void LiveShow::skip_sound_to_present() {
  if (feed_) render_sound();
}

void LiveShow::on_frame(const RetraceFrame& frame) {
  latest_retrace_clock_ = frame.time / units_per_pit_clock;
  ShownFrame kept;
  kept.pass = frame.pass;
  kept.time = frame.time;
  kept.number = frame.number;
  if (options_.pictures) {
    // A picture equal to the one before is the same picture: a front-end that has it on the
    // screen need not draw it again (most of the logo scene's frames repeat).
    if (!latest_picture_ || !(*latest_picture_ == *frame.picture)) {
      latest_picture_ = std::make_shared<const Frame>(*frame.picture);
    }
    kept.picture = latest_picture_;
  }
  if (options_.cells) kept.cells = std::make_shared<const CellView>(frame.cells());
  if (inspector_) {
    kept.inspection = std::make_shared<const InspectorSnapshot>(inspector_->snapshot(frame));
  }
  waiting_.push_back(std::move(kept));
}

int32_t LiveShow::shown_position() const {
  return shown_ ? std::clamp(shown_->pass + 1, 0, rules_.last_pass) : state_.position;
}

void LiveShow::show(ShownFrame frame) {
  // Frames made before the inspector opened keep the snapshot it opened with; once it is
  // closed, none shows one.
  if (!inspecting_) {
    frame.inspection.reset();
  } else if (!frame.inspection && shown_) {
    frame.inspection = shown_->inspection;
  }
  shown_ = std::move(frame);
  if (!shown_->final) state_.position = shown_position();
}

bool LiveShow::show_oldest_waiting() {
  if (waiting_.empty()) return false;
  ShownFrame oldest = std::move(waiting_.front());
  waiting_.pop_front();
  show(std::move(oldest));
  return true;
}

LiveShow::Presented LiveShow::present(MachineTime due, std::chrono::nanoseconds lag) {
  std::optional<ShownFrame> newest;
  while (!waiting_.empty() && waiting_.front().time <= due) {
    newest = std::move(waiting_.front());
    waiting_.pop_front();
  }
  if (!newest) {
    // The screen DOS left, its cursor blinking on.
    if (!shown_ || !shown_->final || due < *ended_at_) return Presented::nothing;
    const uint64_t frames_after = (due - *ended_at_) / units_per_frame;
    const auto phase = [](uint64_t frames) { return frames / cursor_blink_frames % 2; };
    if (phase(frames_after) == phase(shown_->number)) return Presented::nothing;
    show(final_screen(frames_after));
    return Presented::frame;
  }
  show(std::move(*newest));
  return lag > late_frame_limit ? Presented::late_frame : Presented::frame;
}

ShownFrame LiveShow::final_screen(uint64_t frames_after) const {
  ShownFrame screen =
      as_it_stands(machine_->pass(), *ended_at_ + frames_after * units_per_frame, frames_after);
  screen.final = true;
  if (screen.picture) {
    auto picture = std::make_shared<Frame>(*screen.picture);
    draw_text_cursor(machine_->vga(), frames_after, *picture);
    screen.picture = std::move(picture);
  }
  return screen;
}

void LiveShow::finish() {
  if (!waiting_.empty()) {
    ShownFrame last = std::move(waiting_.back());
    waiting_.clear();
    show(std::move(last));
  }
  state_.mode = LiveMode::ended;
  unwatch();
  if (sound_ != nullptr) sound_->drain();
}

bool LiveShow::finished() const {
  if (state_.mode != LiveMode::ended) return false;
  return options_.console_on_screen ? shown_ && shown_->final : waiting_.empty();
}

// --- moves ---

void LiveShow::apply(const Move& move) {
  const Transition t = next_state(state_, move, rules_);
  const LiveMode mode_before = state_.mode;
  state_ = t.state;
  if (sound_ != nullptr && (t.sound == SoundWork::fade_out || t.sound == SoundWork::jump)) {
    sound_->fade_out();
  }
  switch (t.machine) {
    case MachineWork::none:
      break;
    case MachineWork::run_on:
      step_on(t.target);
      break;
    case MachineWork::replay_unheard:
      replay_to(t.target, false);
      break;
    case MachineWork::replay_heard:
      replay_to(t.target, true);
      break;
    case MachineWork::reheard:
      rehear();
      break;
  }
  if (t.stop_key && machine_->keys_waiting() == 0) machine_->push_key(scripted_key);
  if (sound_ != nullptr && feed_) {
    if (t.sound == SoundWork::go_on) sound_->fade_in(true, feed_->samples_rendered());
    // Resumed elsewhere, the stretch the paused machine ran through is not heard; a jump's
    // sound begins at the status check it went to.
    if (t.sound == SoundWork::from_here) skip_sound_to_present();
    if (t.sound == SoundWork::from_here || t.sound == SoundWork::jump) {
      sound_->fade_in(false, feed_->samples_rendered());
    }
  }
  if (t.machine != MachineWork::none || state_.mode != mode_before) ++time_breaks_;
}

void LiveShow::step_on(int32_t target) {
  // Frames made already come first; then the machine runs on, a frame at a time.
  while (shown_position() < target) {
    if (show_oldest_waiting()) continue;
    if (ran(machine_->run_to_next_frame()) != Machine::StepEnd::reached) break;
  }
  state_.position = shown_position();
}

void LiveShow::replay_to(int32_t target, bool heard) {
  unwatch();
  waiting_.clear();
  Machine& machine = seeker_->fresh_machine();
  machine_ = &machine;
  // An open inspector watches the replay's last two passes, so that its strip has the last whole
  // frame at once.
  const auto inspect_from_here = [&] {
    if (inspecting_) inspector_ = std::make_unique<Inspector>(machine, options_.show.scenes);
  };
  std::optional<SpeakerSynth> synth;
  if (heard && sound_ != nullptr) {
    // The cone too stands where a whole run's would at the target.
    if (cone_) cone_.emplace();
    synth =
        replay_to_pass(machine, target, target - 2, inspect_from_here, cone_ ? &*cone_ : nullptr);
  } else {
    replay_unheard(machine, target - 2);
    inspect_from_here();
    replay_unheard(machine, target);
  }
  if (options_.console_on_screen) machine.show_console_on_screen();
  watch(synth);
  // The picture right after the pass before: the first frame from here.
  ran(machine.run_to_next_frame());
  shown_.reset();
  show_oldest_waiting();
  state_.position = shown_ ? shown_position() : target;
}

void LiveShow::rehear() {
  if (sound_ == nullptr) return;
  unwatch();
  SpeakerSynth synth;
  if (cone_) cone_.emplace();
  Machine& machine = seeker_->fresh_machine_heard_at(*machine_, synth, cone_ ? &*cone_ : nullptr);
  machine_ = &machine;
  if (options_.console_on_screen) machine.show_console_on_screen();
  watch(synth);
}

void LiveShow::type(std::span<const uint8_t> characters) {
  if (state_.mode != LiveMode::playing) return;
  for (const uint8_t character : characters) machine_->push_key(character);
}

// --- the inspector ---

void LiveShow::set_inspecting(bool on) {
  if (on == inspecting_) return;
  inspecting_ = on;
  if (!on) {
    inspector_.reset();
    if (shown_) shown_->inspection.reset();
    return;
  }
  inspector_ = std::make_unique<Inspector>(*machine_, options_.show.scenes);
  // Until the first frame made from now comes through, the machine as it stands.
  if (shown_) {
    shown_->inspection = std::make_shared<const InspectorSnapshot>(inspector_->snapshot_now());
  }
}
