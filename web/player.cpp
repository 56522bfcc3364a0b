// The web player's side of the machine: the functions the page (web/page.js) calls between its
// animation frames. The page is a front-end like the window: it turns its input into the live
// show's moves (live/live_show.h) and keys, steps the show up to the moment its audio clock is
// about to play, hands the sound made on the way to its audio worklet, and draws the newest frame
// whose moment is being heard. The rules of pausing, stepping and seeking are the live show's,
// as in the window and the terminal. Nothing here waits.
//
// A page holds two instances of this module, each with a memory of its own: the intro's fixed
// variables are its image's, so one intro runs in an instance. One instance runs the show the
// person watches (live_*); the other replays the show from power-on, unseen and unheard, for
// picture(pass) and sound(from, to) (replay_*), a slice of real time per call.
//
// A function that steps the machine returns nothing: the program's stack is an emscripten
// fiber, and a call that switched to it has its return value lost on the way back to
// JavaScript. What a step found is read with the functions that do not step.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loader.h"
#include "host/cp437_text.h"
#include "host/inspector.h"
#include "host/key_map.h"
#include "live/key_script.h"
#include "live/live_show.h"
#include "live/replay.h"
#include "platform/composer.h"
#include "platform/machine.h"
#include "platform/speaker_feed.h"

namespace {

// The moment of sample n of the show's sound (n / 48000 s after power-on).
MachineTime time_of_sample(double sample) {
  return static_cast<MachineTime>(std::max(0.0, sample) * static_cast<double>(units_per_second) /
                                  sound_rate_hz);
}

// The picture the page draws: the frame as RGBA bytes, one pixel per dot.
std::array<uint32_t, frame_dots> picture_rgba;

void frame_to_rgba(const Frame& frame) {
  frame_to_pixels(frame, picture_rgba.data(), rgba_bytes_layout);
}

// The page's run of the show: the machine the person watches, and the fresh ones a move takes,
// each with the key script (keyAt) watching it.
class PageRun : public Seeker {
 public:
  explicit PageRun(std::optional<int32_t> key_at) : key_at_(key_at) { load(); }
  ~PageRun() override { keys_.reset(); }
  PageRun(const PageRun&) = delete;
  PageRun& operator=(const PageRun&) = delete;

  Machine& machine() { return *machine_; }
  std::string refusal() const override { return {}; }
  std::optional<int32_t> key_at() const override { return key_at_; }
  Machine& fresh_machine() override {
    keys_.reset();
    machine_ = std::make_unique<Machine>();
    load();
    return *machine_;
  }
  // A key script set while the show plays: for this machine from its next status check.
  void set_key_at(std::optional<int32_t> pass) {
    key_at_ = pass;
    keys_ = std::make_unique<KeyScript>(*machine_, key_at_, false);
  }

 private:
  void load() {
    load_intro(*machine_);
    keys_ = std::make_unique<KeyScript>(*machine_, key_at_);
  }
  std::optional<int32_t> key_at_;
  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  std::unique_ptr<KeyScript> keys_;
};

// The page's audio device, as the live show sees it: the samples made go into a buffer the page
// takes after each step, and what the show asks of the sound (a fade out, a fade in, a fresh
// start from a sample) into a queue of commands the page hands on to its worklet in order.
class PageSound : public SoundOut {
 public:
  enum class Command : int { none = 0, fade_out = 1, go_on = 2, from_sample = 3 };
  void play(std::span<const int16_t> samples) override {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
  }
  void fade_out() override { commands_.push_back({Command::fade_out, 0}); }
  void fade_in(bool go_on, uint64_t next_sample) override {
    commands_.push_back({go_on ? Command::go_on : Command::from_sample, next_sample});
  }

  std::vector<int16_t>& samples() { return samples_; }
  // The oldest command not yet taken, and its sample (for from_sample).
  Command take_command(double& sample) {
    if (commands_.empty()) return Command::none;
    const auto [command, at] = commands_.front();
    commands_.pop_front();
    sample = static_cast<double>(at);
    return command;
  }

 private:
  std::vector<int16_t> samples_;
  std::deque<std::pair<Command, uint64_t>> commands_;
};

// Where a show begins: at power-on, or (a link to a moment, #pass=P) at the status check that
// begins pass P after the passes before it ran unseen and unheard, the speaker (and the cone)
// standing where a whole run's would, as --start-at does.
struct StartPoint {
  SpeakerSynth synth;
  std::optional<SpeakerCone> cone;
};
StartPoint start_at(Machine& machine, int32_t pass, bool cone) {
  StartPoint start;
  if (cone) start.cone.emplace();
  if (pass > 0) start.synth = replay_to_pass(machine, pass, start.cone ? &*start.cone : nullptr);
  return start;
}

LiveShowOptions page_options(const std::optional<SpeakerCone>& cone) {
  LiveShowOptions options;
  options.show = show_facts();
  options.pictures = true;
  options.console_on_screen = true;
  options.cone = cone;
  return options;
}

struct Page {
  Page(std::optional<int32_t> key_at, int32_t start_pass, bool cone)
      : run(key_at),
        start(start_at(run.machine(), start_pass, cone)),
        show(run.machine(), start.synth, &run, &sound, page_options(start.cone)) {}
  PageRun run;
  PageSound sound;
  StartPoint start;
  LiveShow show;
  std::shared_ptr<const Frame> drawn;                  // the picture last put into picture_rgba
  std::shared_ptr<const InspectorSnapshot> inspected;  // the snapshot last given to the page
};

// The show run again from power-on, unseen and unheard, to the status check that begins a pass:
// for the picture right after a pass and the sound between two passes.
class Replay : public MachineObserver {
 public:
  enum class Progress : int { running = 0, done = 1, ended_before = -1 };

  Replay() { restart(); }
  ~Replay() {
    keys_.reset();
    feed_.reset();
    machine_->detach(*this);
  }
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  void set_key_at(std::optional<int32_t> pass) {
    if (pass == key_at_pass_) return;
    key_at_pass_ = pass;
    restart();
  }

  // The picture right after `pass`: the display at the status check that begins the next.
  void picture(int32_t pass, double budget_ms) {
    sound_span_.reset();
    const double deadline = emscripten_get_now() + budget_ms;
    progress_ = run_to_check(pass + 1, deadline);
    if (progress_ == Progress::done) {
      Frame frame;
      machine_->compose_now(frame);
      frame_to_rgba(frame);
    }
  }

  // The samples from the status check that begins `from` to the one that begins `to`, gathered
  // over as many calls as it takes.
  void sound(int32_t from, int32_t to, double budget_ms) {
    if (!sound_span_ || sound_span_->from != from || sound_span_->to != to) {
      sound_span_ = SoundSpan{from, to, std::nullopt, std::nullopt};
      sound_.clear();
    }
    SoundSpan& span = *sound_span_;
    const double deadline = emscripten_get_now() + budget_ms;
    if (!span.first_sample) {
      progress_ = run_to_check(from, deadline);
      if (progress_ != Progress::done) return;
      span.first_sample = samples_before(check_pit_clock_);
    }
    if (!span.end_sample) {
      progress_ = run_to_check(to, deadline);
      if (progress_ != Progress::done) return;
      span.end_sample = samples_before(check_pit_clock_);
    }
    // The speaker's edges are all known up to the latest retrace (or the program's end), so
    // the sound is taken only that far: on to the next retrace until the span is complete.
    progress_ = Progress::running;
    while (!machine_->program_ended() && feed_->samples_rendered() < *span.end_sample) {
      left_check();
      if (machine_->run_to_next_frame() == Machine::StepEnd::key_wait) machine_->end_input();
      take_sound();
      if (emscripten_get_now() >= deadline) return;
    }
    take_sound();
    progress_ = Progress::done;
  }

  Progress progress() const { return progress_; }
  const std::vector<int16_t>& sound_samples() const { return sound_; }

  void on_frame(const RetraceFrame& frame) override {
    known_sound_until_ = frame.time / units_per_pit_clock;
  }
  void on_status_check(Machine& machine) override {
    if (machine.pass() == stop_at_) {
      machine.stop();
      at_check_ = true;
      check_pit_clock_ = machine.pit_clock();
    }
  }

 private:
  // How much virtual time one step runs before it looks at the real time again.
  static constexpr MachineTime stride = units_per_second / 20;

  struct SoundSpan {
    int32_t from, to;
    // The sample numbers at the two status checks, once reached.
    std::optional<uint64_t> first_sample, end_sample;
  };

  // The number of samples before a moment: sample n is the sound at n / 48000 s.
  static uint64_t samples_before(uint64_t pit_clock) {
    return (pit_clock * SpeakerSynth::sample_rate_hz + SpeakerSynth::pit_clock_hz - 1) /
           SpeakerSynth::pit_clock_hz;
  }

  void restart() {
    keys_.reset();
    if (machine_) machine_->detach(*this);
    feed_.reset();
    keys_.reset();
    machine_ = std::make_unique<Machine>();
    feed_ = std::make_unique<SpeakerFeed>(*machine_);
    keys_ = std::make_unique<KeyScript>(*machine_, key_at_pass_);
    load_intro(*machine_);
    machine_->attach(*this, {.frames = true, .status_checks = true});
    at_check_ = false;
    known_sound_until_ = 0;
  }

  // The machine is about to run on from where it stopped.
  void left_check() { at_check_ = false; }

  // Renders the sound whose speaker edges are all known, keeping what falls in the span asked.
  void take_sound() {
    const uint64_t until = machine_->program_ended() ? machine_->pit_clock() : known_sound_until_;
    const uint64_t first = feed_->samples_rendered();
    rendered_.clear();
    feed_->render_until(until, rendered_);
    if (!sound_span_ || !sound_span_->first_sample) return;
    const uint64_t from = *sound_span_->first_sample;
    const uint64_t to = sound_span_->end_sample.value_or(UINT64_MAX);
    for (size_t i = 0; i < rendered_.size(); ++i) {
      if (first + i >= from && first + i < to) sound_.push_back(rendered_[i]);
    }
  }

  // Runs until the machine stands at the status check that begins `pass` (before it answers),
  // or until the real-time `deadline`.
  Progress run_to_check(int32_t pass, double deadline) {
    if (machine_->pass() > pass || (machine_->pass() == pass && !at_check_)) restart();
    while (machine_->pass() < pass) {
      if (machine_->program_ended()) return Progress::ended_before;
      left_check();
      stop_at_ = pass;
      const Machine::StepEnd end = machine_->run_until(machine_->now() + stride);
      stop_at_ = -2;
      if (end == Machine::StepEnd::key_wait) machine_->end_input();
      take_sound();
      if (machine_->pass() < pass && emscripten_get_now() >= deadline) return Progress::running;
    }
    return Progress::done;
  }

  std::unique_ptr<Machine> machine_;
  std::unique_ptr<SpeakerFeed> feed_;
  std::unique_ptr<KeyScript> keys_;
  std::optional<int32_t> key_at_pass_;
  int32_t stop_at_ = -2;
  bool at_check_ = false;           // stopped at the status check that begins its pass
  uint64_t check_pit_clock_ = 0;    // the moment of that status check
  uint64_t known_sound_until_ = 0;  // the PIT clock of the latest retrace
  Progress progress_ = Progress::running;
  std::optional<SoundSpan> sound_span_;
  std::vector<int16_t> rendered_;
  std::vector<int16_t> sound_;
};

std::unique_ptr<Page> live;
std::unique_ptr<Replay> replay;

// What live_inspector_update() leaves for the page.
const uint8_t* inspector_panel_rgba = nullptr;
std::string inspector_text_utf8;
int split_line = -1;
std::optional<int32_t> key_at_pass;
double sound_command_sample = 0;
std::string text_utf8;

std::optional<int32_t> optional_pass(int32_t pass) {
  return pass >= 0 ? std::optional<int32_t>(pass) : std::nullopt;
}

// The start screen's text, as the program would put it on the screen: a row and column of the
// 80x25 page, the attribute, the text.
struct StartLine {
  int row, column;
  uint8_t attribute;
  std::string_view text;
};
constexpr StartLine start_lines[] = {
    {11, 36, 0x0F, "vgaintro"},
    {13, 25, 0x07, "click or press a key to start"},
};

// The page's keys by KeyboardEvent.code, in the key map's terms (host/key_map.h's Key).
struct PageKey {
  const char* code;
  Key key;
};
constexpr PageKey page_keys[] = {
    {"F1", Key::f1},
    {"F2", Key::f2},
    {"F3", Key::f3},
    {"F4", Key::f4},
    {"F5", Key::f5},
    {"F6", Key::f6},
    {"F7", Key::f7},
    {"F8", Key::f8},
    {"F9", Key::f9},
    {"F10", Key::f10},
    {"F11", Key::f11},
    {"F12", Key::f12},
    {"Home", Key::home},
    {"ArrowUp", Key::up},
    {"PageUp", Key::page_up},
    {"ArrowLeft", Key::left},
    {"ArrowRight", Key::right},
    {"End", Key::end},
    {"ArrowDown", Key::down},
    {"PageDown", Key::page_down},
    {"Insert", Key::insert},
    {"Delete", Key::del},
    {"Numpad0", Key::keypad_0},
    {"Numpad1", Key::keypad_1},
    {"Numpad2", Key::keypad_2},
    {"Numpad3", Key::keypad_3},
    {"Numpad4", Key::keypad_4},
    {"Numpad5", Key::keypad_5},
    {"Numpad6", Key::keypad_6},
    {"Numpad7", Key::keypad_7},
    {"Numpad8", Key::keypad_8},
    {"Numpad9", Key::keypad_9},
    {"NumpadDecimal", Key::keypad_period},
    {"Enter", Key::enter},
    {"NumpadEnter", Key::keypad_enter},
    {"Escape", Key::escape},
    {"Backspace", Key::backspace},
    {"Tab", Key::tab},
};

void apply(const Move& move) {
  if (live) live->show.apply(move);
}

}  // namespace

extern "C" {

// --- what the page knows of the show, from the machine and the intro's scene table ---

EMSCRIPTEN_KEEPALIVE int last_pass() {
  return show_facts().last_pass;
}
EMSCRIPTEN_KEEPALIVE double frame_rate() {
  return frame_rate_hz;
}
EMSCRIPTEN_KEEPALIVE int passes_per_second_() {
  return passes_per_second;
}
EMSCRIPTEN_KEEPALIVE int sample_rate() {
  return sound_rate_hz;
}
EMSCRIPTEN_KEEPALIVE int sound_fade_samples() {
  return fade_samples;
}
// The pass each scene of the show begins at, in order, for the timeline; how many scenes.
EMSCRIPTEN_KEEPALIVE int scene_count() {
  return static_cast<int>(show_facts().scenes.size());
}
EMSCRIPTEN_KEEPALIVE int scene_first_pass(int scene) {
  return show_facts().scenes.at(static_cast<size_t>(scene)).first_pass;
}
EMSCRIPTEN_KEEPALIVE const char* scene_name(int scene) {
  return show_facts().scenes.at(static_cast<size_t>(scene)).name.c_str();
}
// The keys the page names by KeyboardEvent.code: how many, each one's code, and the number
// live_key takes for it; and the number of a printable key.
EMSCRIPTEN_KEEPALIVE int page_key_count() {
  return static_cast<int>(std::size(page_keys));
}
EMSCRIPTEN_KEEPALIVE const char* page_key_code(int index) {
  return page_keys[index].code;
}
EMSCRIPTEN_KEEPALIVE int page_key_number(int index) {
  return static_cast<int>(page_keys[index].key);
}
EMSCRIPTEN_KEEPALIVE int printable_key_number() {
  return static_cast<int>(Key::printable);
}

// The RGBA picture that live_present, replay_picture and start_screen leave.
EMSCRIPTEN_KEEPALIVE uint8_t* picture() {
  return reinterpret_cast<uint8_t*>(picture_rgba.data());
}

// The start screen into picture(): the page's black 4:3 box with the program's name, drawn by
// the machine's composer in mode 3 as it stands at power-on.
EMSCRIPTEN_KEEPALIVE void start_screen(const char* note) {
  const Machine machine;
  std::vector<uint8_t> text(text_memory_bytes, 0);
  for (size_t i = 0; i < text.size(); i += 2) text[i + 1] = 0x07;
  const auto put = [&](const StartLine& line) {
    for (size_t i = 0; i < line.text.size() && line.column + i < screen_columns; ++i) {
      const size_t cell = static_cast<size_t>(line.row * screen_columns + line.column) + i;
      text[2 * cell] = static_cast<uint8_t>(line.text[i]);
      text[2 * cell + 1] = line.attribute;
    }
  };
  for (const StartLine& line : start_lines) put(line);
  // What the page has to say of the address it was opened with, centred below, in yellow.
  const std::string_view said = note;
  const int column = std::max(0, screen_columns - static_cast<int>(said.size())) / 2;
  put({16, column, 0x0E, said});
  Frame frame;
  compose_fast(machine.vga().display_state(), text.data(), frame);
  frame_to_rgba(frame);
}

// --- the show the person watches ---

// A fresh machine with the intro loaded, standing at the status check that begins `pass` (0:
// power-on), the sound through the cone when `cone`; nothing runs before the first live_run.
// live_next_sample() then tells the sample the sound begins with.
EMSCRIPTEN_KEEPALIVE void live_start(int pass, int cone) {
  live.reset();
  live =
      std::make_unique<Page>(key_at_pass, std::clamp(pass, 0, show_facts().last_pass), cone != 0);
}
EMSCRIPTEN_KEEPALIVE double live_next_sample() {
  return live ? static_cast<double>(live->show.next_sample()) : 0.0;
}

// The sound through the cone (1) or flat (0) from now on.
EMSCRIPTEN_KEEPALIVE void live_speaker(int cone) {
  if (live) live->show.set_cone(cone != 0);
}

// Runs the show to the moment of sample `sample`; the sound made on the way is in live_samples().
EMSCRIPTEN_KEEPALIVE void live_run(double sample) {
  if (!live) return;
  live->sound.samples().clear();
  live->show.run_until(time_of_sample(sample));
  live->show.send_sound();
}

// The sound of the last live_run, 48 kHz 16-bit mono.
EMSCRIPTEN_KEEPALIVE const int16_t* live_samples() {
  return live ? live->sound.samples().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int live_sample_count() {
  return live ? static_cast<int>(live->sound.samples().size()) : 0;
}

// What the show asked of the sound, oldest first: 0 nothing more, 1 fade out (a pause, or the
// start of a jump), 2 go on with what was held back, 3 start afresh from the sample that
// live_sound_command_sample() then tells.
EMSCRIPTEN_KEEPALIVE int live_sound_command() {
  return live ? static_cast<int>(live->sound.take_command(sound_command_sample)) : 0;
}
EMSCRIPTEN_KEEPALIVE double live_sound_command_sample() {
  return sound_command_sample;
}

// 1 when picture() holds a new picture to show at sample `sample` (the newest frame due then, or
// the picture a move went to), else 0.
EMSCRIPTEN_KEEPALIVE int live_present(double sample) {
  if (!live) return 0;
  live->show.present(time_of_sample(sample));
  const ShownFrame* shown = live->show.shown();
  if (shown == nullptr || shown->picture == live->drawn) return 0;
  live->drawn = shown->picture;
  frame_to_rgba(*shown->picture);
  return 1;
}

// The moves: pause, resume, Pause's toggle, a step (back when negative), a jump, a stop (the
// show ends through the program, as a key does).
EMSCRIPTEN_KEEPALIVE void live_pause() {
  apply({Move::Kind::pause});
}
EMSCRIPTEN_KEEPALIVE void live_resume() {
  apply({Move::Kind::resume});
}
EMSCRIPTEN_KEEPALIVE void live_pause_or_resume() {
  apply({Move::Kind::pause_or_resume});
}
EMSCRIPTEN_KEEPALIVE void live_step(int passes) {
  apply({Move::Kind::step, passes});
}
EMSCRIPTEN_KEEPALIVE void live_go_to(int pass) {
  apply({Move::Kind::go_to, pass});
}
EMSCRIPTEN_KEEPALIVE void live_stop() {
  apply({Move::Kind::stop});
}

// 0 playing, 1 paused, 2 the program has ended.
EMSCRIPTEN_KEEPALIVE int live_state() {
  return live ? static_cast<int>(live->show.state().mode) : 0;
}
// Where the show stands (the pass that comes next after the picture shown), and what it says
// over the picture (the paused line, or a refusal).
EMSCRIPTEN_KEEPALIVE int live_position() {
  return live ? live->show.state().position : 0;
}
EMSCRIPTEN_KEEPALIVE const char* live_status_line() {
  text_utf8 = live ? live->show.status_line() : std::string();
  return text_utf8.c_str();
}

// The pass whose drawing is on the screen (once the show has ended, the status check at which it
// ended), and its moment in seconds since power-on.
EMSCRIPTEN_KEEPALIVE int live_pass() {
  const ShownFrame* shown = live ? live->show.shown() : nullptr;
  return shown != nullptr ? shown->pass : -1;
}
EMSCRIPTEN_KEEPALIVE double live_time() {
  const ShownFrame* shown = live ? live->show.shown() : nullptr;
  return shown != nullptr ? seconds(shown->time) : 0.0;
}

// 1 once the program has returned.
EMSCRIPTEN_KEEPALIVE int live_ended() {
  return live && live->show.machine().program_ended() ? 1 : 0;
}
// 1 once the program has ended and the screen DOS left is shown.
EMSCRIPTEN_KEEPALIVE int live_finished() {
  return live && live->show.finished() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int live_exit_code() {
  return live ? live->show.machine().exit_code() : 0;
}

// The 80x25 screen cells' characters as the machine shows them now, as Unicode (UTF-8), a line
// feed after each row.
EMSCRIPTEN_KEEPALIVE const char* live_screen_text() {
  text_utf8.clear();
  if (live) {
    const CellView view = live->show.machine().cells_now();
    for (int row = 0; row < screen_rows; ++row) {
      for (int column = 0; column < screen_columns; ++column) {
        text_utf8 += glyph_utf8(view.cells[row * screen_columns + column].character);
      }
      text_utf8 += '\n';
    }
  }
  return text_utf8.c_str();
}

// A key pressed on the page (page_key_number's number or printable_key_number, its character,
// the modifiers held): the characters a DOS keyboard delivers for it go to the program while the
// show plays. Returns how many.
EMSCRIPTEN_KEEPALIVE int live_key(int key, int character, int shift, int ctrl, int alt,
                                  int left_alt, int num_lock) {
  KeyPress press;
  press.key = static_cast<Key>(key);
  press.character = static_cast<char>(character);
  press.shift = shift != 0;
  press.ctrl = ctrl != 0;
  press.alt = alt != 0;
  press.left_alt = left_alt != 0;
  press.num_lock = num_lock != 0;
  const DosKeys keys = dos_keys_for_key(press);
  if (live) live->show.type(keys);
  return static_cast<int>(keys.size());
}

// Text typed on the page (UTF-8), as code page 437 characters. Returns how many.
EMSCRIPTEN_KEEPALIVE int live_text(const char* utf8) {
  const DosKeys keys = dos_keys_for_text(utf8);
  if (live) live->show.type(keys);
  return static_cast<int>(keys.size());
}

// --- the inspector (F12) ---

// The inspector on (1) or off (0) for the live show.
EMSCRIPTEN_KEEPALIVE void live_inspect(int on) {
  if (live) live->show.set_inspecting(on != 0);
}

// 1 when the inspector has something new to show with the picture now: its panel (RGBA,
// inspector_panel_width x inspector_panel_height) in live_inspector_panel(), its text in
// live_inspector_text(), the split's first line in live_split_line(); else 0.
EMSCRIPTEN_KEEPALIVE int live_inspector_update() {
  static std::string text;
  static InspectorPanel panel;
  const ShownFrame* shown = live ? live->show.shown() : nullptr;
  if (shown == nullptr || !shown->inspection || shown->inspection == live->inspected) return 0;
  live->inspected = shown->inspection;
  const InspectorSnapshot& snapshot = *shown->inspection;
  const RgbaImage& image = panel.draw(snapshot);
  text.clear();
  for (const std::string& line : inspector_text(snapshot)) text += cp437_to_utf8(line) + "\n";
  inspector_panel_rgba = image.rgba.data();
  inspector_text_utf8 = text;
  split_line = split_marker_line(snapshot.display).value_or(-1);
  return 1;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* live_inspector_panel() {
  return inspector_panel_rgba;
}
EMSCRIPTEN_KEEPALIVE const char* live_inspector_text() {
  return inspector_text_utf8.c_str();
}
EMSCRIPTEN_KEEPALIVE int live_split_line() {
  return split_line;
}
EMSCRIPTEN_KEEPALIVE int inspector_width() {
  return inspector_panel_width;
}
EMSCRIPTEN_KEEPALIVE int inspector_height() {
  return inspector_panel_height;
}
EMSCRIPTEN_KEEPALIVE int inspector_text_width() {
  return inspector_graphics_x;
}

// --- the key script, for the live show and the replays (a negative pass: no key) ---

EMSCRIPTEN_KEEPALIVE void set_key_at(int pass) {
  key_at_pass = optional_pass(pass);
  if (live) {
    live->run.set_key_at(key_at_pass);
    live->show.set_key_at(key_at_pass);
  }
  if (replay) replay->set_key_at(key_at_pass);
}

// --- replays ---

// Works toward the picture right after `pass` for about `budget_ms`; replay_progress() says
// whether it is in picture().
EMSCRIPTEN_KEEPALIVE void replay_picture(int pass, double budget_ms) {
  if (!replay) replay = std::make_unique<Replay>();
  replay->set_key_at(key_at_pass);
  replay->picture(pass, budget_ms);
}

// Works toward the samples between the status checks that begin `from` and `to`.
EMSCRIPTEN_KEEPALIVE void replay_sound(int from, int to, double budget_ms) {
  if (!replay) replay = std::make_unique<Replay>();
  replay->set_key_at(key_at_pass);
  replay->sound(from, to, budget_ms);
}

// 0 still running, 1 done, -1 the show ended before the pass asked for.
EMSCRIPTEN_KEEPALIVE int replay_progress() {
  return replay ? static_cast<int>(replay->progress()) : 0;
}
EMSCRIPTEN_KEEPALIVE const int16_t* replay_samples() {
  return replay ? replay->sound_samples().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int replay_sample_count() {
  return replay ? static_cast<int>(replay->sound_samples().size()) : 0;
}

}  // extern "C"
