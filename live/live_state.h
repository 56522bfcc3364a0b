// The live show's rules for pausing, stepping and going elsewhere, as a pure state machine:
// (state, move) -> (new state, the pass it stands at, what the machine and the sound must do,
// and why a move was refused). The window, the terminal player and the web page turn their
// input into moves; the live show (live_show.h) does what the transition says. Nothing here
// touches a machine.
//
// The rules:
// - Pause holds the show (virtual time stands still, the picture stays, the sound fades out);
//   resume plays it on from where it stands.
// - While paused, a step on runs the machine on; a step back or a jump is a fresh machine
//   replayed from power-on, unseen and unheard, and on resume the same moment is replayed once
//   more with the speaker heard, so the sound goes on as a whole run's would.
// - A jump while the show plays is replayed heard at once, and play goes on from there.
// - A run whose outputs describe one continuous run (--trace, --wav, --shot) refuses to go
//   back or jump, and says why until a move succeeds or play resumes. Stepping on is allowed.
// - A scripted key (--key-at P) ends the show at pass P: no move goes past it.
// - A stop (Ctrl+C, a closed window, SIGTERM) ends the show through the intro, paused or not:
//   it plays on with a key waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the run allows.
struct LiveRules {
  int32_t last_pass = 0;
  // Why this run cannot go back or jump ("--wav is one run"); empty when it can.
  std::string refusal;
  // The pass at whose status check a scripted key is waiting; none without a key script.
  std::optional<int32_t> key_at;

  // The furthest pass a move may go to.
  int32_t furthest() const { return key_at ? std::min(last_pass, *key_at) : last_pass; }
};

enum class LiveMode : uint8_t { playing, paused, ended };

struct LiveState {
  LiveMode mode = LiveMode::playing;
  // Where the show stands: the pass whose status check comes next after the picture shown, as
  // --start-at counts (the picture shown is the one right after pass position - 1).
  int32_t position = 0;
  // Paused, and stood elsewhere since the pause: the sound held back at the pause is not this
  // moment's.
  bool moved = false;
  // The machine was replayed unheard: its speaker's sound has to be made again before play.
  bool unheard = false;
  // Why the last move was refused; empty when none was.
  std::string refused;
  bool operator==(const LiveState&) const = default;
};

struct Move {
  enum class Kind : uint8_t { pause, resume, pause_or_resume, step, go_to, stop };
  Kind kind;
  int32_t passes = 0;  // step: how many (back when negative); go_to: the pass
  bool operator==(const Move&) const = default;
};

// What the machine must do for a transition.
enum class MachineWork : uint8_t {
  none,
  run_on,          // on to the target, frame by frame
  replay_unheard,  // a fresh machine to the target's status check, no sound made
  replay_heard,    // the same with the speaker heard: the sound goes on from there
  reheard,         // the same moment again on a fresh machine, the speaker heard
};

// What the sound must do for a transition.
enum class SoundWork : uint8_t {
  none,
  fade_out,   // the pause
  go_on,      // resume: what was held back plays on, fading in
  from_here,  // resume elsewhere: from the machine's present, fading in from silence
  jump,       // playing: fade out, and from the new place fade in
};

struct Transition {
  LiveState state;
  MachineWork machine = MachineWork::none;
  int32_t target = 0;  // for run_on and the replays: the position to go to
  SoundWork sound = SoundWork::none;
  // A key waiting (unless one is), so that the intro ends the show at its next status check.
  bool stop_key = false;
  bool operator==(const Transition&) const = default;
};

Transition next_state(const LiveState& state, const Move& move, const LiveRules& rules);

// What the show says over its picture: "paused, pass N" while paused (with the refusal after
// it, when there is one); while playing the refusal alone ("cannot go back: --wav is one run");
// else nothing.
std::string status_line(const LiveState& state);
