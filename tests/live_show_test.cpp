// The live show with the intro on it, headless: after any sequence of moves the picture shown is
// the one right after the pass before the position, exactly as a straight run gives it; the
// sound it feeds goes on as a whole run's, faded around each pause and move as the rule says;
// and a stop ends the show through the intro, paused or not.
#include "live/live_show.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/loader.h"
#include "live/key_script.h"
#include "live/replay.h"

namespace {

// A run's machines, each with the key script watching it.
class TestRun : public Seeker {
 public:
  explicit TestRun(std::optional<int32_t> key_at = std::nullopt, std::string refusal = {})
      : key_at_(key_at), refusal_(std::move(refusal)) {
    load();
  }
  Machine& machine() { return *machine_; }
  std::string refusal() const override { return refusal_; }
  std::optional<int32_t> key_at() const override { return key_at_; }
  Machine& fresh_machine() override {
    keys_.reset();
    machine_ = std::make_unique<Machine>();
    load();
    return *machine_;
  }

 private:
  void load() {
    load_intro(*machine_);
    keys_ = std::make_unique<KeyScript>(*machine_, key_at_);
  }
  std::optional<int32_t> key_at_;
  std::string refusal_;
  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  std::unique_ptr<KeyScript> keys_;
};

// A sound device that keeps everything it is given and asked, in order.
class RecordedSound : public SoundOut {
 public:
  struct Event {
    enum Kind { fade_out, go_on, from_sample } kind;
    uint64_t sample;
    size_t at;  // the number of samples played before it
  };
  void play(std::span<const int16_t> samples) override {
    played.insert(played.end(), samples.begin(), samples.end());
  }
  void fade_out() override { events.push_back({Event::fade_out, 0, played.size()}); }
  void fade_in(bool go_on, uint64_t next_sample) override {
    events.push_back({go_on ? Event::go_on : Event::from_sample, next_sample, played.size()});
  }
  std::vector<int16_t> played;
  std::vector<Event> events;
};

// The picture right after `pass`, from a straight run. The intro's variables are the process's,
// as a DOS program's are its image's: a straight run is made while no other machine runs the
// intro, before or after the live show's.
Frame straight_picture(int32_t pass) {
  Machine machine;
  load_intro(machine);
  replay_unheard(machine, pass + 1);
  Frame frame;
  machine.compose_now(frame);
  return frame;
}

LiveShowOptions pictures() {
  LiveShowOptions options;
  options.show = show_facts();
  options.pictures = true;
  return options;
}

// Plays until the show stands at `position` or later.
void play_to(LiveShow& show, int32_t position) {
  while (show.state().position < position &&
         show.run_to_next_frame() == Machine::StepEnd::reached) {
    show.send_sound();
    show.present(show.machine().now());
  }
}

TEST(LiveShow, AnyMovesShowThePictureOfAStraightRun) {
  // Paused at pass 140 (pass 139's picture on the screen).
  const int32_t n = 140;
  struct Step {
    Move move;
    int32_t position;
  };
  // The page's and the window's keys while paused, in a row that mixes the ways: on runs the
  // machine on, back and jumps replay, and a step on after a replay runs the replayed machine.
  const Step steps[] = {
      {{Move::Kind::step, 1}, n + 1},    {{Move::Kind::step, 1}, n + 2},
      {{Move::Kind::step, -1}, n + 1},   {{Move::Kind::step, -1}, n},
      {{Move::Kind::step, 70}, n + 70},  {{Move::Kind::step, -70}, n},
      {{Move::Kind::go_to, 0}, 0},       {{Move::Kind::step, -1}, 0},
      {{Move::Kind::go_to, 7862}, 7862}, {{Move::Kind::step, 1}, 7862},
      {{Move::Kind::go_to, 4262}, 4262}, {{Move::Kind::step, 70}, 4332},
      {{Move::Kind::go_to, 1261}, 1261}, {{Move::Kind::step, 1}, 1262},
  };
  std::vector<Frame> straight;
  for (const Step& step : steps) straight.push_back(straight_picture(step.position - 1));
  TestRun run;
  LiveShow show(run.machine(), SpeakerSynth(), &run, nullptr, pictures());
  play_to(show, n);
  show.apply({Move::Kind::pause});
  ASSERT_EQ(show.state().position, n);
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    show.apply(step.move);
    ASSERT_EQ(show.state().position, step.position) << "after a move to " << step.move.passes;
    ASSERT_EQ(show.state().mode, LiveMode::paused);
    const ShownFrame* shown = show.shown();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pass, step.position - 1);
    if (step.position > 0) {
      EXPECT_TRUE(*shown->picture == straight[i]) << "at position " << step.position;
    }
  }
}

// The sound of a straight run from power-on to the status check that begins `pass`.
std::vector<int16_t> straight_sound(int32_t pass) {
  Machine machine;
  load_intro(machine);
  SpeakerFeed feed(machine);
  replay_unheard(machine, pass);
  std::vector<int16_t> samples;
  feed.render_until(machine.pit_clock(), samples);
  return samples;
}

// Whether `got` from `from` on is the straight run's sound there, sample for sample.
testing::AssertionResult same_sound(const std::vector<int16_t>& got, size_t from,
                                    const std::vector<int16_t>& straight, size_t straight_from) {
  const size_t n = std::min(got.size() - from, straight.size() - straight_from);
  if (n < 4800) return testing::AssertionFailure() << "only " << n << " samples to compare";
  for (size_t i = 0; i < n; ++i) {
    if (got[from + i] != straight[straight_from + i]) {
      return testing::AssertionFailure()
             << "sample " << i << " differs: " << got[from + i] << " where the straight run has "
             << straight[straight_from + i] << " (" << n << " compared)";
    }
  }
  return testing::AssertionSuccess();
}

TEST(LiveShow, TheSoundGoesOnAsAWholeRunsAroundPausesAndMoves) {
  const std::vector<int16_t> straight = straight_sound(2100);
  const uint64_t at_2000 = straight_sound(2000).size();
  TestRun run;
  RecordedSound sound;
  LiveShow show(run.machine(), SpeakerSynth(), &run, &sound, pictures());
  // A pause and a resume where it stood: the sound goes on with what was held back.
  play_to(show, 1400);
  show.apply({Move::Kind::pause});
  show.apply({Move::Kind::resume});
  play_to(show, 1500);
  ASSERT_EQ(sound.events.size(), 2u);
  EXPECT_EQ(sound.events[0].kind, RecordedSound::Event::fade_out);
  EXPECT_EQ(sound.events[1].kind, RecordedSound::Event::go_on);
  EXPECT_TRUE(same_sound(sound.played, 0, straight, 0));
  // A jump while playing: the sound fades out, and goes on from the new place's first sample.
  show.apply({Move::Kind::go_to, 2000});
  EXPECT_EQ(show.state().mode, LiveMode::playing);
  ASSERT_EQ(sound.events.size(), 4u);
  EXPECT_EQ(sound.events[2].kind, RecordedSound::Event::fade_out);
  EXPECT_EQ(sound.events[3].kind, RecordedSound::Event::from_sample);
  const uint64_t jumped_to = sound.events[3].sample;
  EXPECT_EQ(jumped_to, at_2000) << "the status check that begins 2000";
  play_to(show, 2050);
  EXPECT_TRUE(same_sound(sound.played, sound.events[3].at, straight, jumped_to));
  // Paused, a step back, then on again: the sound from the new place, made heard once more.
  show.apply({Move::Kind::pause});
  show.apply({Move::Kind::step, -70});
  show.apply({Move::Kind::resume});
  ASSERT_EQ(sound.events.size(), 6u);
  EXPECT_EQ(sound.events[5].kind, RecordedSound::Event::from_sample);
  const size_t resumed_at = sound.played.size();
  play_to(show, 2060);
  EXPECT_TRUE(same_sound(sound.played, resumed_at, straight, sound.events[5].sample));
}

TEST(LiveShow, AOneRunRefusesToGoBackAndSaysWhy) {
  const Frame after_300 = straight_picture(300);
  TestRun run(std::nullopt, "--wav is one run");
  LiveShow show(run.machine(), SpeakerSynth(), &run, nullptr, pictures());
  play_to(show, 300);
  show.apply({Move::Kind::pause});
  const Machine* before = &show.machine();
  show.apply({Move::Kind::step, -1});
  EXPECT_EQ(&show.machine(), before) << "the machine was replaced";
  EXPECT_EQ(show.status_line(), "paused, pass 300 - cannot go back: --wav is one run");
  show.apply({Move::Kind::step, 1});
  EXPECT_EQ(show.status_line(), "paused, pass 301");
  EXPECT_TRUE(*show.shown()->picture == after_300);
}

TEST(LiveShow, AKeyScriptEndsTheShowWhereverTheMovesWent) {
  TestRun run(300);
  LiveShow show(run.machine(), SpeakerSynth(), &run, nullptr, pictures());
  play_to(show, 100);
  show.apply({Move::Kind::pause});
  show.apply({Move::Kind::go_to, 5000});
  EXPECT_EQ(show.state().position, 300);
  show.apply({Move::Kind::resume});
  play_to(show, 10000);
  EXPECT_TRUE(show.machine().program_ended());
  EXPECT_EQ(show.machine().pass(), 300) << "the key at the status check of pass 300 ended it";
}

TEST(LiveShow, AStopEndsTheShowThroughTheIntroPausedOrNot) {
  for (const bool paused : {false, true}) {
    TestRun run;
    std::string farewell;
    struct Console : MachineObserver {
      std::string* text;
      void on_console_output(std::string_view t) override { text->append(t); }
    };
    LiveShow show(run.machine(), SpeakerSynth(), &run, nullptr, pictures());
    play_to(show, 200);
    if (paused) {
      show.apply({Move::Kind::pause});
      show.apply({Move::Kind::step, -20});
    }
    Console console;
    console.text = &farewell;
    show.machine().attach(console, {.console = true});
    show.apply({Move::Kind::stop});
    EXPECT_EQ(show.state().mode, LiveMode::playing);
    int frames = 0;
    while (show.run_to_next_frame() == Machine::StepEnd::reached) ++frames;
    EXPECT_LE(frames, 3) << (paused ? "paused" : "playing");
    EXPECT_EQ(show.machine().exit_code(), 0);
    EXPECT_NE(farewell.find("Please come again!"), std::string::npos);
    show.machine().detach(console);
  }
}

TEST(LiveShow, TheInspectorFollowsEveryMoveWithTheLastWholeFramesWrites) {
  TestRun run;
  LiveShow show(run.machine(), SpeakerSynth(), &run, nullptr, pictures());
  play_to(show, 1300);
  show.apply({Move::Kind::pause});
  show.set_inspecting(true);
  ASSERT_TRUE(show.shown()->inspection);
  EXPECT_EQ(show.shown()->inspection->pass, show.state().position - 1);
  for (const Move move :
       {Move{Move::Kind::go_to, 2000}, Move{Move::Kind::step, -1}, Move{Move::Kind::step, 1}}) {
    show.apply(move);
    const InspectorSnapshot& seen = *show.shown()->inspection;
    EXPECT_EQ(seen.pass, show.state().position - 1);
    EXPECT_FALSE(seen.writes.empty()) << "no strip after a move to " << move.passes;
    EXPECT_EQ(seen.strip_frame + 1, seen.frame) << "the strip is not the last whole frame's";
  }
  show.set_inspecting(false);
  EXPECT_FALSE(show.shown()->inspection);
}

TEST(LiveShow, WithTheConsoleOnTheScreenTheEndIsDossScreenAndItsCursor) {
  TestRun run(5);
  LiveShowOptions options = pictures();
  options.cells = true;
  options.console_on_screen = true;
  LiveShow show(run.machine(), SpeakerSynth(), &run, nullptr, options);
  while (show.run_to_next_frame() == Machine::StepEnd::reached) {
  }
  const MachineTime end = show.machine().now();
  show.present(end);
  ASSERT_TRUE(show.finished());
  std::string screen;
  for (const ScreenCell& cell : show.shown()->cells->cells)
    screen += static_cast<char>(cell.character);
  EXPECT_EQ(screen.substr(80, 33), "Thank you for watching the dance.");
  EXPECT_EQ(screen.substr(size_t{5} * 80, 4), "C:\\>");
  // The cursor after the prompt blinks: 8 frames shown, 8 hidden.
  const auto cursor_lit = [&](MachineTime at) {
    show.present(at);
    const Frame& picture = *show.shown()->picture;
    return picture.pixels[(5 * 16 + 14) * frame_width + 4 * 9] != 0;
  };
  EXPECT_TRUE(cursor_lit(end));
  EXPECT_FALSE(cursor_lit(end + 9 * units_per_frame));
  EXPECT_TRUE(cursor_lit(end + 17 * units_per_frame));
}

}  // namespace
