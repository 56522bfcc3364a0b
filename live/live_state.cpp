#include "live/live_state.h"

#include <algorithm>

namespace {

// Play goes on from where the paused show stands: the held-back sound if it is still this
// moment's, else the sound made afresh from here, once more with the speaker heard after an
// unheard replay.
Transition resumed(const LiveState& state) {
  Transition t{state};
  t.state.mode = LiveMode::playing;
  t.state.moved = false;
  t.state.unheard = false;
  t.state.refused.clear();
  t.target = state.position;
  if (state.unheard) {
    t.machine = MachineWork::reheard;
    t.sound = SoundWork::from_here;
  } else {
    t.sound = state.moved ? SoundWork::from_here : SoundWork::go_on;
  }
  return t;
}

Transition moved_to(const LiveState& state, int32_t target, bool step_on, const LiveRules& rules) {
  Transition t{state};
  if (target == state.position) return t;
  const bool paused = state.mode == LiveMode::paused;
  if (paused && step_on && target > state.position) {
    t.machine = MachineWork::run_on;
  } else if (!rules.refusal.empty()) {
    t.state.refused = rules.refusal;
    return t;
  } else if (paused) {
    t.machine = MachineWork::replay_unheard;
    t.state.unheard = true;
  } else {
    t.machine = MachineWork::replay_heard;
    t.sound = SoundWork::jump;
  }
  t.target = target;
  t.state.position = target;
  t.state.moved = paused;
  t.state.refused.clear();
  return t;
}

}  // namespace

Transition next_state(const LiveState& state, const Move& move, const LiveRules& rules) {
  if (state.mode == LiveMode::ended) return {state};
  const bool paused = state.mode == LiveMode::paused;
  switch (move.kind) {
    case Move::Kind::pause_or_resume:
      return next_state(state, {paused ? Move::Kind::resume : Move::Kind::pause}, rules);
    case Move::Kind::pause: {
      Transition t{state};
      if (paused) return t;
      t.state.mode = LiveMode::paused;
      t.state.moved = false;
      t.state.refused.clear();
      t.sound = SoundWork::fade_out;
      return t;
    }
    case Move::Kind::resume:
      return paused ? resumed(state) : Transition{state};
    case Move::Kind::stop: {
      // Paused, play goes on as on resume (the sound from the stop on is the intro's own
      // shut-down); the key waiting ends the show.
      Transition t = paused ? resumed(state) : Transition{state};
      t.stop_key = true;
      t.state.refused.clear();
      return t;
    }
    case Move::Kind::step:
    case Move::Kind::go_to: {
      const int32_t wanted =
          move.kind == Move::Kind::step ? state.position + move.passes : move.passes;
      const int32_t target = std::clamp(wanted, 0, rules.furthest());
      return moved_to(state, target, move.kind == Move::Kind::step, rules);
    }
  }
  return {state};
}

std::string status_line(const LiveState& state) {
  const std::string refused =
      state.refused.empty() ? std::string() : "cannot go back: " + state.refused;
  if (state.mode == LiveMode::paused) {
    std::string line = "paused, pass " + std::to_string(state.position);
    if (!refused.empty()) line += " - " + refused;
    return line;
  }
  return state.mode == LiveMode::playing ? refused : std::string();
}
