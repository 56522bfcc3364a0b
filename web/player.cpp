// The web player's side of the machine: the functions the page (web/page.js) calls between its
// animation frames. The page is a host like the window: it steps the machine up to the moment
// its audio clock is about to play, takes the sound made on the way, and shows the newest frame
// whose moment is being heard. Nothing here waits.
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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loader.h"
#include "host/inspector.h"
#include "host/key_map.h"
#include "host/replay.h"
#include "host/run_loop.h"
#include "host/show_script.h"
#include "platform/bios.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "platform/speaker_feed.h"

namespace {

constexpr double sample_rate_hz = SpeakerSynth::sample_rate_hz;

// The moment of sample n of the show's sound (n / 48000 s after power-on).
MachineTime time_of_sample(double sample) {
  return static_cast<MachineTime>(std::max(0.0, sample) * static_cast<double>(units_per_second) /
                                  sample_rate_hz);
}

// The picture the page draws: the frame as RGBA bytes, one pixel per dot.
std::array<uint8_t, frame_width * frame_height * 4> picture_rgba;

void frame_to_rgba(const Frame& frame) {
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const Rgb c = frame.palette[frame.pixels[i] & 0x0F];
    picture_rgba[4 * i] = c.r;
    picture_rgba[4 * i + 1] = c.g;
    picture_rgba[4 * i + 2] = c.b;
    picture_rgba[4 * i + 3] = 0xFF;
  }
}

// DOS's standard output on the screen. The machine hands the program's text to its host; on a
// PC, DOS puts it on the screen through the BIOS's teletype (INT 10h 0Eh): at the cursor, in
// the attribute the cell already has, a line feed moving down and scrolling the page at the
// bottom. The page shows it there. The text's '\n' is DOS's CR LF.
class DosConsole : public MachineObserver {
 public:
  explicit DosConsole(Machine& machine) : machine_(machine) {
    machine.attach(*this, {.console = true});
  }
  ~DosConsole() { machine_.detach(*this); }
  DosConsole(const DosConsole&) = delete;
  DosConsole& operator=(const DosConsole&) = delete;

  void on_console_output(std::string_view text) override { write(text); }

  void write(std::string_view text) {
    if (!started_) {
      // The text goes where the BIOS's cursor of page 0 stands when the program first writes.
      column_ = machine_.ram(bda_cursor_position);
      row_ = machine_.ram(bda_cursor_position + 1);
      started_ = true;
    }
    for (const char c : text) {
      if (c == '\n') {
        column_ = 0;
        line_feed();
      } else if (c == '\r') {
        column_ = 0;
      } else {
        uint8_t* cell = machine_.vga().text_memory() + 2 * (row_ * screen_columns + column_);
        cell[0] = static_cast<uint8_t>(c);
        if (++column_ == screen_columns) {
          column_ = 0;
          line_feed();
        }
      }
    }
  }

  int row() const { return row_; }
  int column() const { return column_; }

 private:
  void line_feed() {
    if (++row_ < screen_rows) return;
    row_ = screen_rows - 1;
    // The BIOS scrolls page 0 up a line and blanks the bottom one in light grey on black.
    uint8_t* page = machine_.vga().text_memory();
    constexpr int row_bytes = 2 * screen_columns;
    std::copy(page + row_bytes, page + screen_rows * row_bytes, page);
    for (int i = 0; i < screen_columns; ++i) {
      page[(screen_rows - 1) * row_bytes + 2 * i] = ' ';
      page[(screen_rows - 1) * row_bytes + 2 * i + 1] = 0x07;
    }
  }

  Machine& machine_;
  bool started_ = false;
  int row_ = 0;
  int column_ = 0;
};

// What COMMAND.COM shows when the program has returned: a line break, then its prompt.
constexpr std::string_view dos_prompt = "\nC:\\>";

// The VGA's text cursor blinks with the frame counter: 8 frames shown, 8 hidden.
constexpr uint64_t cursor_blink_frames = 8;

// The show the person watches, on the page's clock.
class LiveShow : public MachineObserver {
 public:
  explicit LiveShow(std::optional<int32_t> key_at_pass) : key_at_pass_(key_at_pass) {
    load_intro(*machine_);
    watch(SpeakerSynth());
  }
  ~LiveShow() { unwatch(); }
  LiveShow(const LiveShow&) = delete;
  LiveShow& operator=(const LiveShow&) = delete;

  // Goes to the status check that begins `pass` (0 to the last pass): a fresh machine replayed
  // from power-on, unseen and unheard, its synthesiser having heard every edge so that the sound
  // goes on from there as a whole run's would. The picture right after the pass before goes
  // into picture_rgba. Returns the number of the sample the sound goes on from.
  double seek(int32_t pass) {
    const bool inspecting = inspector_ != nullptr;
    unwatch();
    machine_ = std::make_unique<Machine>();
    load_intro(*machine_);
    // An open inspector watches the replay's last two passes, so that its strip has the last
    // whole frame at once.
    const SpeakerSynth synth =
        inspecting ? replay_to_pass(*machine_, pass, pass - 2,
                                    [&] {
                                      inspector_ = std::make_unique<Inspector>(
                                          *machine_, show_scenes(), machine_->pass());
                                    })
                   : replay_to_pass(*machine_, pass);
    watch(synth);
    // The key script's key, when it falls on this very check, is waiting as in a whole run.
    if (pass_ == key_at_pass_) machine_->push_key(scripted_key);
    frames_.clear();
    samples_.clear();
    known_sound_until_ = machine_->pit_clock();
    program_ended_ = false;
    final_shown_ = false;
    Frame frame;
    machine_->compose_now(frame);
    frame_to_rgba(frame);
    shown_pass_ = pass - 1;
    shown_time_ = machine_->now();
    if (inspector_) show_inspection_now();
    return static_cast<double>(feed_->samples_rendered());
  }

  // Runs the machine to the moment of sample `sample` and renders the sound made on the way.
  void run_until_sample(double sample) {
    samples_.clear();
    if (program_ended_) return;
    // The program reads the keyboard only after its status check found a key, so it never
    // waits for one here; if it did, its time would stand still until a key came.
    if (machine_->run_until(time_of_sample(sample)) == Machine::StepEnd::program_ended) {
      program_ended_ = true;
      console_->write(dos_prompt);
    }
    // The speaker's edges are all known up to the latest retrace, and at the program's end.
    feed_->render_until(program_ended_ ? machine_->pit_clock() : known_sound_until_, samples_);
    if (program_ended_) {
      // The screen as DOS leaves it, shown when the end of the sound is heard.
      Shown last{{}, pass_, machine_->now(), true, nullptr};
      machine_->compose_now(last.frame);
      frames_.push(last.time, std::move(last));
    }
  }

  // The newest frame whose moment is at or before sample `sample` into picture_rgba; false when
  // the picture on the page stays as it is.
  bool present(double sample) {
    const MachineTime due = time_of_sample(sample);
    std::optional<Shown> newest = frames_.take_due(due);
    if (newest) {
      shown_pass_ = newest->pass;
      shown_time_ = newest->time;
      if (newest->inspection && inspector_) {
        inspection_ = std::move(newest->inspection);
        inspection_new_ = true;
      }
      if (!newest->last) {
        frame_to_rgba(newest->frame);
        return true;
      }
      final_screen_ = std::move(newest->frame);
      final_shown_ = true;
    }
    if (!final_shown_) return false;
    // The prompt's cursor, blinking from the moment the prompt appeared.
    const bool cursor = (due - shown_time_) / units_per_frame / cursor_blink_frames % 2 == 0;
    if (!newest && cursor == cursor_shown_) return false;
    cursor_shown_ = cursor;
    Frame screen = final_screen_;
    if (cursor) draw_cursor(screen);
    frame_to_rgba(screen);
    return true;
  }

  void push_keys(const DosKeys& keys) {
    if (program_ended_) return;
    for (const uint8_t key : keys) machine_->push_key(key);
  }
  void set_key_at(std::optional<int32_t> pass) { key_at_pass_ = pass; }

  // The inspector on or off. Opened, it shows the machine as it stands until the first frame
  // made since comes through.
  void inspect(bool on) {
    if (on == (inspector_ != nullptr)) return;
    inspection_.reset();
    inspector_.reset();
    if (on) inspect_from_here();
  }
  // The snapshot shown with the picture now, null while the inspector is off; `fresh` tells
  // whether it is new since the last look.
  const InspectorSnapshot* inspection(bool& fresh) {
    fresh = inspection_new_;
    inspection_new_ = false;
    return inspection_.get();
  }

  const std::vector<int16_t>& samples() const { return samples_; }
  bool program_ended() const { return program_ended_; }
  CellView cells() const { return machine_->cells_now(); }
  int32_t shown_pass() const { return shown_pass_; }
  double shown_time() const { return seconds(shown_time_); }
  bool finished() const { return final_shown_; }
  int exit_code() const { return machine_->exit_code(); }

  void on_frame(const RetraceFrame& frame) override {
    // This retrace's frame shows what the pass before the latest status check drew.
    std::unique_ptr<const InspectorSnapshot> inspection;
    if (inspector_) inspection = std::make_unique<InspectorSnapshot>(inspector_->snapshot(frame));
    frames_.push(frame.time, {*frame.picture, pass_ - 1, frame.time, false, std::move(inspection)});
    known_sound_until_ = frame.time / units_per_pit_clock;
  }
  void on_status_check(Machine& machine) override {
    if (++pass_ == key_at_pass_) machine.push_key(scripted_key);
  }

 private:
  struct Shown {
    Frame frame;
    int32_t pass;
    MachineTime time;
    bool last = false;  // the screen DOS leaves when the program has ended
    std::unique_ptr<const InspectorSnapshot> inspection;  // while the inspector is on
  };

  void watch(const SpeakerSynth& sound_from) {
    pass_ = machine_->pass();
    machine_->attach(*this, {.pictures = true, .status_checks = true});
    feed_ = std::make_unique<SpeakerFeed>(*machine_, sound_from);
    console_ = std::make_unique<DosConsole>(*machine_);
  }
  void unwatch() {
    inspector_.reset();
    console_.reset();
    feed_.reset();
    machine_->detach(*this);
  }

  // An inspector of the machine as it stands, shown until the first frame made since.
  void inspect_from_here() {
    inspector_ = std::make_unique<Inspector>(*machine_, show_scenes(), pass_);
    show_inspection_now();
  }
  void show_inspection_now() {
    inspection_ = std::make_unique<InspectorSnapshot>(inspector_->snapshot_now());
    inspection_new_ = true;
  }

  // The text cursor at the console's position, in its cell's foreground colour, on the scan
  // lines that CRTC registers 0Ah and 0Bh give it.
  void draw_cursor(Frame& screen) const {
    const Vga& vga = machine_->vga();
    const int first_line = vga.crtc(Crtc::cursor_start) & 0x1F;
    const int last_line = vga.crtc(Crtc::cursor_end) & 0x1F;
    const int cell = console_->row() * screen_columns + console_->column();
    const uint8_t colour = vga.text_memory()[2 * cell + 1] & 0x0F;
    constexpr int cell_width = frame_width / screen_columns;
    constexpr int cell_height = frame_height / screen_rows;
    for (int line = first_line; line <= std::min(last_line, cell_height - 1); ++line) {
      const int y = console_->row() * cell_height + line;
      const int x = console_->column() * cell_width;
      std::fill_n(screen.pixels.begin() + y * frame_width + x, cell_width, colour);
    }
  }

  // A seek replaces the machine, and with it what listens to it.
  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  std::unique_ptr<Inspector> inspector_;
  std::unique_ptr<const InspectorSnapshot> inspection_;
  bool inspection_new_ = false;
  std::unique_ptr<SpeakerFeed> feed_;
  std::unique_ptr<DosConsole> console_;
  std::optional<int32_t> key_at_pass_;
  int32_t pass_ = -1;
  DelayedFrames<Shown> frames_;
  std::vector<int16_t> samples_;
  uint64_t known_sound_until_ = 0;  // the PIT clock of the latest retrace
  bool program_ended_ = false;
  Frame final_screen_;
  bool final_shown_ = false;
  bool cursor_shown_ = false;
  int32_t shown_pass_ = -1;
  MachineTime shown_time_ = 0;
};

// The show run again from power-on, unseen and unheard, to the status check that begins a pass:
// for the picture right after a pass and the sound between two passes.
class Replay : public MachineObserver {
 public:
  enum class Progress : int { running = 0, done = 1, ended_before = -1 };

  Replay() { restart(); }
  ~Replay() { machine_->detach(*this); }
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
    if (++pass_ == key_at_pass_) machine.push_key(scripted_key);
    if (pass_ == stop_at_) {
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
    if (machine_) machine_->detach(*this);
    feed_.reset();
    machine_ = std::make_unique<Machine>();
    feed_ = std::make_unique<SpeakerFeed>(*machine_);
    load_intro(*machine_);
    machine_->attach(*this, {.frames = true, .status_checks = true});
    pass_ = -1;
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
    if (pass_ > pass || (pass_ == pass && !at_check_)) restart();
    while (pass_ < pass) {
      if (machine_->program_ended()) return Progress::ended_before;
      left_check();
      stop_at_ = pass;
      const Machine::StepEnd end = machine_->run_until(machine_->now() + stride);
      stop_at_ = -2;
      if (end == Machine::StepEnd::key_wait) machine_->end_input();
      take_sound();
      if (pass_ < pass && emscripten_get_now() >= deadline) return Progress::running;
    }
    return Progress::done;
  }

  std::unique_ptr<Machine> machine_;
  std::unique_ptr<SpeakerFeed> feed_;
  std::optional<int32_t> key_at_pass_;
  int32_t pass_ = -1;
  int32_t stop_at_ = -2;
  bool at_check_ = false;           // stopped at the status check that begins pass_
  uint64_t check_pit_clock_ = 0;    // the moment of that status check
  uint64_t known_sound_until_ = 0;  // the PIT clock of the latest retrace
  Progress progress_ = Progress::running;
  std::optional<SoundSpan> sound_span_;
  std::vector<int16_t> rendered_;
  std::vector<int16_t> sound_;
};

std::unique_ptr<LiveShow> live;
std::unique_ptr<Replay> replay;

// Code page 437 text as UTF-8, for the page.
std::string utf8_of_cp437(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const char32_t c = ch >= 0x20 && ch < 0x7F ? static_cast<char32_t>(ch)
                                               : font_unicode[static_cast<uint8_t>(ch)];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// What live_inspector_update() leaves for the page.
const uint8_t* inspector_panel_rgba = nullptr;
std::string inspector_text_utf8;
int split_line = -1;
std::optional<int32_t> key_at_pass;
double seek_sample = 0;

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

// The page numbers the keys as host/key_map.h's Key does (web/page.js, NAMED_KEYS).
static_assert(static_cast<int>(Key::f1) == 0 && static_cast<int>(Key::home) == 12 &&
              static_cast<int>(Key::keypad_0) == 22 && static_cast<int>(Key::enter) == 33 &&
              static_cast<int>(Key::tab) == 37 && static_cast<int>(Key::printable) == 38);

// Modifier bits of live_key, as the page passes them.
enum Modifier : int { shift = 1, ctrl = 2, alt = 4, left_alt = 8, num_lock = 16 };

}  // namespace

extern "C" {

// The RGBA picture that live_present, replay_picture and start_screen leave.
EMSCRIPTEN_KEEPALIVE uint8_t* picture() {
  return picture_rgba.data();
}

// The start screen into picture(): the page's black 4:3 box with the program's name, drawn by
// the machine's composer in mode 3 as it stands at power-on.
EMSCRIPTEN_KEEPALIVE void start_screen() {
  const Machine machine;
  std::vector<uint8_t> text(text_memory_bytes, 0);
  for (size_t i = 0; i < text.size(); i += 2) text[i + 1] = 0x07;
  for (const StartLine& line : start_lines) {
    for (size_t i = 0; i < line.text.size(); ++i) {
      const size_t cell = static_cast<size_t>(line.row * screen_columns + line.column) + i;
      text[2 * cell] = static_cast<uint8_t>(line.text[i]);
      text[2 * cell + 1] = line.attribute;
    }
  }
  Frame frame;
  compose_fast(machine.vga().display_state(), text.data(), frame);
  frame_to_rgba(frame);
}

// --- the show the person watches ---

// A fresh machine with the intro loaded; nothing runs before the first live_run.
EMSCRIPTEN_KEEPALIVE void live_start() {
  live.reset();
  live = std::make_unique<LiveShow>(key_at_pass);
}

EMSCRIPTEN_KEEPALIVE void live_run(double sample) {
  if (live) live->run_until_sample(sample);
}

// Goes to the status check that begins `pass` (see LiveShow::seek), the picture into picture();
// live_seek_sample() then tells the sample the sound goes on from.
EMSCRIPTEN_KEEPALIVE void live_seek(int pass) {
  if (live) seek_sample = live->seek(pass);
}
EMSCRIPTEN_KEEPALIVE double live_seek_sample() {
  return seek_sample;
}

// The pass each scene of the show begins at, in order, for the timeline; how many scenes.
EMSCRIPTEN_KEEPALIVE int scene_count() {
  return static_cast<int>(show_scenes().size());
}
EMSCRIPTEN_KEEPALIVE int scene_first_pass(int scene) {
  return show_scenes().at(static_cast<size_t>(scene)).first_pass;
}

// The sound of the last live_run, 48 kHz 16-bit mono.
EMSCRIPTEN_KEEPALIVE const int16_t* live_samples() {
  return live ? live->samples().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int live_sample_count() {
  return live ? static_cast<int>(live->samples().size()) : 0;
}

// 1 when picture() holds a new picture to show at sample `sample`, else 0.
EMSCRIPTEN_KEEPALIVE int live_present(double sample) {
  return live && live->present(sample) ? 1 : 0;
}

// The pass whose drawing is on the screen, and its moment in seconds since power-on.
EMSCRIPTEN_KEEPALIVE int live_pass() {
  return live ? live->shown_pass() : -1;
}
EMSCRIPTEN_KEEPALIVE double live_time() {
  return live ? live->shown_time() : 0.0;
}

// 1 once the program has returned.
EMSCRIPTEN_KEEPALIVE int live_ended() {
  return live && live->program_ended() ? 1 : 0;
}

// The characters of the 80x25 screen cells as the machine shows them now, row by row.
EMSCRIPTEN_KEEPALIVE const uint8_t* live_screen_text() {
  static std::array<uint8_t, screen_columns * screen_rows> text;
  text.fill(' ');
  if (live) {
    const CellView view = live->cells();
    for (size_t i = 0; i < text.size(); ++i) text[i] = view.cells[i].character;
  }
  return text.data();
}

// 1 once the program has ended and the screen DOS left is shown.
EMSCRIPTEN_KEEPALIVE int live_finished() {
  return live && live->finished() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int live_exit_code() {
  return live ? live->exit_code() : 0;
}

// A key pressed on the page (the key map's Key, its character, the Modifier bits): the
// characters a DOS keyboard delivers for it go to the program. Returns how many.
EMSCRIPTEN_KEEPALIVE int live_key(int key, int character, int modifiers) {
  KeyPress press;
  press.key = static_cast<Key>(key);
  press.character = static_cast<char>(character);
  press.shift = (modifiers & shift) != 0;
  press.ctrl = (modifiers & ctrl) != 0;
  press.alt = (modifiers & alt) != 0;
  press.left_alt = (modifiers & left_alt) != 0;
  press.num_lock = (modifiers & num_lock) != 0;
  const DosKeys keys = dos_keys_for_key(press);
  if (live) live->push_keys(keys);
  return static_cast<int>(keys.size());
}

// Text typed on the page (UTF-8), as code page 437 characters. Returns how many.
EMSCRIPTEN_KEEPALIVE int live_text(const char* utf8) {
  const DosKeys keys = dos_keys_for_text(utf8);
  if (live) live->push_keys(keys);
  return static_cast<int>(keys.size());
}

// --- the inspector (F12) ---

// The inspector on (1) or off (0) for the live show.
EMSCRIPTEN_KEEPALIVE void live_inspect(int on) {
  if (live) live->inspect(on != 0);
}

// 1 when the inspector has something new to show with the picture now: its panel (RGBA,
// inspector_panel_width x inspector_panel_height) in live_inspector_panel(), its text in
// live_inspector_text(), the split's first line in live_split_line(); else 0.
EMSCRIPTEN_KEEPALIVE int live_inspector_update() {
  static std::string text;
  static RgbaImage panel;
  bool fresh = false;
  const InspectorSnapshot* snapshot = live ? live->inspection(fresh) : nullptr;
  if (snapshot == nullptr || !fresh) return 0;
  panel = draw_inspector_panel(*snapshot);
  text.clear();
  for (const std::string& line : inspector_text(*snapshot)) text += utf8_of_cp437(line) + "\n";
  inspector_panel_rgba = panel.rgba.data();
  inspector_text_utf8 = text;
  split_line = split_marker_line(snapshot->display).value_or(-1);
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
  if (live) live->set_key_at(key_at_pass);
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
