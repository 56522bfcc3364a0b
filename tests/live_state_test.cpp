// The live show's pause, step and seek rules as a table: a state, a move and the run's rules in,
// the new state, the machine's and the sound's work and the refusal out. The first difference
// is printed.
#include "live/live_state.h"

#include <gtest/gtest.h>

#include <ostream>

// How a failing case names its states.
std::ostream& operator<<(std::ostream& out, const LiveState& s);

namespace {

LiveState state_of(LiveMode mode, int32_t position, bool moved = false, bool unheard = false) {
  LiveState s;
  s.mode = mode;
  s.position = position;
  s.moved = moved;
  s.unheard = unheard;
  return s;
}
LiveState playing(int32_t position) {
  return state_of(LiveMode::playing, position);
}
LiveState paused(int32_t position, bool moved = false, bool unheard = false) {
  return state_of(LiveMode::paused, position, moved, unheard);
}
LiveState ended(int32_t position) {
  return state_of(LiveMode::ended, position);
}
LiveState refused(LiveState state, const char* why) {
  state.refused = why;
  return state;
}
Transition to(LiveState state, MachineWork machine = MachineWork::none, int32_t target = 0,
              SoundWork sound = SoundWork::none, bool stop_key = false) {
  Transition t;
  t.state = std::move(state);
  t.machine = machine;
  t.target = target;
  t.sound = sound;
  t.stop_key = stop_key;
  return t;
}

const LiveRules can_seek{7862, "", std::nullopt};
const LiveRules one_run{7862, "--wav is one run", std::nullopt};
const LiveRules key_at_300{7862, "", 300};

TEST(LiveState, EveryMoveFromEveryKindOfState) {
  struct Case {
    const char* name;
    LiveState state;
    Move move;
    LiveRules rules;
    Transition expected;
  };
  using enum MachineWork;
  const Case cases[] = {
      // Pause and resume.
      {"pause",
       playing(140),
       {Move::Kind::pause},
       can_seek,
       to(paused(140), none, 0, SoundWork::fade_out)},
      {"pause twice", paused(140), {Move::Kind::pause}, can_seek, to(paused(140))},
      {"resume where it stood",
       paused(140),
       {Move::Kind::resume},
       can_seek,
       to(playing(140), none, 140, SoundWork::go_on)},
      {"resume while playing", playing(140), {Move::Kind::resume}, can_seek, to(playing(140))},
      {"the Pause key pauses",
       playing(9),
       {Move::Kind::pause_or_resume},
       can_seek,
       to(paused(9), none, 0, SoundWork::fade_out)},
      {"and resumes",
       paused(9),
       {Move::Kind::pause_or_resume},
       can_seek,
       to(playing(9), none, 9, SoundWork::go_on)},
      {"a pause clears an old refusal",
       refused(playing(5), "--wav is one run"),
       {Move::Kind::pause},
       one_run,
       to(paused(5), none, 0, SoundWork::fade_out)},
      // Steps while paused: on runs on; back and jumps replay unheard.
      {"step on", paused(140), {Move::Kind::step, 1}, can_seek, to(paused(141, true), run_on, 141)},
      {"a second on",
       paused(140),
       {Move::Kind::step, 70},
       can_seek,
       to(paused(210, true), run_on, 210)},
      {"step back",
       paused(140),
       {Move::Kind::step, -1},
       can_seek,
       to(paused(139, true, true), replay_unheard, 139)},
      {"jump on",
       paused(140),
       {Move::Kind::go_to, 4262},
       can_seek,
       to(paused(4262, true, true), replay_unheard, 4262)},
      {"jump back",
       paused(4262),
       {Move::Kind::go_to, 0},
       can_seek,
       to(paused(0, true, true), replay_unheard, 0)},
      {"go nowhere", paused(140), {Move::Kind::go_to, 140}, can_seek, to(paused(140))},
      {"back at the first pass", paused(0), {Move::Kind::step, -1}, can_seek, to(paused(0))},
      {"on at the last pass", paused(7862), {Move::Kind::step, 1}, can_seek, to(paused(7862))},
      {"past the end",
       paused(7800),
       {Move::Kind::step, 70},
       can_seek,
       to(paused(7862, true), run_on, 7862)},
      {"before the start",
       paused(30),
       {Move::Kind::step, -70},
       can_seek,
       to(paused(0, true, true), replay_unheard, 0)},
      {"beyond the show",
       paused(30),
       {Move::Kind::go_to, 100000},
       can_seek,
       to(paused(7862, true, true), replay_unheard, 7862)},
      // Resume after moves: the sound from here, once more heard after an unheard replay.
      {"resume after a step on",
       paused(141, true),
       {Move::Kind::resume},
       can_seek,
       to(playing(141), none, 141, SoundWork::from_here)},
      {"resume after a step back",
       paused(139, true, true),
       {Move::Kind::resume},
       can_seek,
       to(playing(139), reheard, 139, SoundWork::from_here)},
      {"a step on after a replay stays unheard",
       paused(139, true, true),
       {Move::Kind::step, 1},
       can_seek,
       to(paused(140, true, true), run_on, 140)},
      // A jump while playing: replayed heard at once, the sound faded across.
      {"a click on the timeline",
       playing(500),
       {Move::Kind::go_to, 2000},
       can_seek,
       to(playing(2000), replay_heard, 2000, SoundWork::jump)},
      {"a click back",
       playing(2000),
       {Move::Kind::go_to, 150},
       can_seek,
       to(playing(150), replay_heard, 150, SoundWork::jump)},
      {"a click where it stands",
       playing(2000),
       {Move::Kind::go_to, 2000},
       can_seek,
       to(playing(2000))},
      // One continuous run: on is allowed, back and jumps refused and said.
      {"one run steps on",
       paused(140),
       {Move::Kind::step, 1},
       one_run,
       to(paused(141, true), run_on, 141)},
      {"one run refuses a step back",
       paused(140),
       {Move::Kind::step, -1},
       one_run,
       to(refused(paused(140), "--wav is one run"))},
      {"one run refuses a jump on",
       paused(140),
       {Move::Kind::go_to, 4000},
       one_run,
       to(refused(paused(140), "--wav is one run"))},
      {"one run refuses a click while playing",
       playing(140),
       {Move::Kind::go_to, 10},
       one_run,
       to(refused(playing(140), "--wav is one run"))},
      {"a step that works clears the refusal",
       refused(paused(140), "--wav is one run"),
       {Move::Kind::step, 1},
       one_run,
       to(paused(141, true), run_on, 141)},
      {"a resume clears it",
       refused(paused(140), "--wav is one run"),
       {Move::Kind::resume},
       one_run,
       to(playing(140), none, 140, SoundWork::go_on)},
      {"a step that goes nowhere keeps it",
       refused(paused(7862), "--wav is one run"),
       {Move::Kind::step, 1},
       one_run,
       to(refused(paused(7862), "--wav is one run"))},
      // A key script ends the show at its pass: no move goes past it.
      {"the key's pass is as far as it goes",
       paused(100),
       {Move::Kind::go_to, 5000},
       key_at_300,
       to(paused(300, true, true), replay_unheard, 300)},
      {"steps stop there too",
       paused(290),
       {Move::Kind::step, 70},
       key_at_300,
       to(paused(300, true), run_on, 300)},
      {"and back is allowed",
       paused(300),
       {Move::Kind::step, -70},
       key_at_300,
       to(paused(230, true, true), replay_unheard, 230)},
      // A stop ends the show through the intro, paused or not.
      {"stop while playing",
       playing(500),
       {Move::Kind::stop},
       can_seek,
       to(playing(500), none, 0, SoundWork::none, true)},
      {"stop while paused",
       paused(500),
       {Move::Kind::stop},
       can_seek,
       to(playing(500), none, 500, SoundWork::go_on, true)},
      {"stop after a step back",
       paused(499, true, true),
       {Move::Kind::stop},
       can_seek,
       to(playing(499), reheard, 499, SoundWork::from_here, true)},
      {"stop with a refusal shown",
       refused(paused(5), "--wav is one run"),
       {Move::Kind::stop},
       one_run,
       to(playing(5), none, 5, SoundWork::go_on, true)},
      // The program has ended: nothing moves any more.
      {"ended", ended(7862), {Move::Kind::go_to, 10}, can_seek, to(ended(7862))},
      {"ended, stopped", ended(7862), {Move::Kind::stop}, can_seek, to(ended(7862))},
  };
  for (const Case& c : cases) {
    const Transition got = next_state(c.state, c.move, c.rules);
    EXPECT_EQ(got.state, c.expected.state) << c.name;
    EXPECT_EQ(got.machine, c.expected.machine) << c.name;
    if (c.expected.machine != MachineWork::none) {
      EXPECT_EQ(got.target, c.expected.target) << c.name;
    }
    EXPECT_EQ(got.sound, c.expected.sound) << c.name;
    EXPECT_EQ(got.stop_key, c.expected.stop_key) << c.name;
  }
}

TEST(LiveState, TheLineOverThePicture) {
  struct Case {
    LiveState state;
    const char* line;
  };
  const Case cases[] = {
      {paused(140), "paused, pass 140"},
      {refused(paused(140), "--wav is one run"),
       "paused, pass 140 - cannot go back: --wav is one run"},
      {playing(140), ""},
      {refused(playing(140), "--trace is one run"), "cannot go back: --trace is one run"},
      {ended(7863), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(status_line(c.state), c.line) << c.state;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const LiveState& s) {
  const char* modes[] = {"playing", "paused", "ended"};
  return out << modes[static_cast<int>(s.mode)] << " at " << s.position << (s.moved ? " moved" : "")
             << (s.unheard ? " unheard" : "") << (s.refused.empty() ? "" : " refused: ")
             << s.refused;
}
