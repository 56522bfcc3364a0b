// The live show: the machine a person watches, written once for the window, the terminal player
// and the web page. It owns the machine the front-end plays (and the fresh one a move asks for,
// through the seeker), the frames waiting to be shown, each tagged with the pass it shows, the
// pause and move state (live_state.h), the late-frame rule, the sound fed to the front-end's
// device and its fade around a pause or a move, and the inspector's snapshots. A front-end
// steps it (to the next frame, or to a moment of its audio clock), says which moment is being
// heard, turns its input into moves and keys, and draws what shown() holds. Nothing here waits
// for real time or touches a device of the real computer.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "live/inspector.h"
#include "live/live_state.h"
#include "live/seeker.h"
#include "live/show_facts.h"
#include "live/sound_out.h"
#include "platform/machine.h"
#include "platform/speaker_cone.h"
#include "platform/speaker_feed.h"

// A frame drawn this much after its moment is left out: drawing late only makes it later.
inline constexpr std::chrono::milliseconds late_frame_limit{20};

// One frame of the show as a front-end draws it.
struct ShownFrame {
  int32_t pass = -1;     // the pass whose drawing it shows (RetraceFrame::pass)
  MachineTime time = 0;  // its moment: the start of its retrace
  uint64_t number = 0;   // retraces since power-on
  // With LiveShowOptions::pictures; a picture equal to the frame before's is the same object.
  std::shared_ptr<const Frame> picture;
  std::shared_ptr<const CellView> cells;                // with LiveShowOptions::cells
  std::shared_ptr<const InspectorSnapshot> inspection;  // while the inspector is open
  // After the program has ended, the screen as DOS leaves it (with the console on the screen).
  bool final = false;
};

struct LiveShowOptions {
  ShowFacts show;
  bool pictures = false;  // frames carry the composed picture (the window, the page)
  bool cells = false;     // frames carry the cell view (the terminal)
  // DOS's console output on the text screen (Machine::show_console_on_screen), and after the
  // program has ended its screen, with the blinking cursor, as the last frame: for the page.
  bool console_on_screen = false;
  // --speaker cone: the sound through the cone, which stands where the run begins (at power-on,
  // or as a replay to --start-at's pass left it); none: the flat sound.
  std::optional<SpeakerCone> cone;
};

class LiveShow : public MachineObserver {
 public:
  // Plays `machine` (the program loaded; at power-on, or stopped at the status check that
  // begins a pass after --start-at's replay), its sound going on from `sound_from` into `sound`
  // (none: silent). Moves back and jumps take fresh machines from `seeker` (none: refused),
  // which also tells the run's key script.
  LiveShow(Machine& machine, const SpeakerSynth& sound_from, Seeker* seeker, SoundOut* sound,
           LiveShowOptions options);
  ~LiveShow();
  LiveShow(const LiveShow&) = delete;
  LiveShow& operator=(const LiveShow&) = delete;

  // The machine the show plays now: a move may replace it.
  Machine& machine() { return *machine_; }
  const LiveState& state() const { return state_; }
  const LiveRules& rules() const { return rules_; }
  const ShowFacts& show() const { return options_.show; }
  // What the show says over its picture (live_state.h's status_line).
  std::string status_line() const { return ::status_line(state_); }

  // --- playing: each runs nothing while paused or after the end ---
  Machine::StepEnd run_to_next_frame();
  Machine::StepEnd run_until(MachineTime time);
  // The sound made so far (all of it is known up to the latest retrace, and at the program's
  // end) to the device.
  void send_sound();
  // How far the picture trails the machine for a front-end on the wall clock: the device's delay.
  MachineTime picture_delay() const { return sound_ != nullptr ? sound_->delay() : 0; }
  // The newest frame whose moment is at or before `due` becomes the one shown (the older ones
  // are passed over); `lag`, how far real time is past the machine's present, tells a frame that
  // is late (late_frame_limit), which a front-end need not draw.
  enum class Presented : uint8_t { nothing, frame, late_frame };
  Presented present(MachineTime due, std::chrono::nanoseconds lag = {});
  // The show is over: the newest frame of all is shown and the sound plays out.
  void finish();
  // The frame on the screen; null before the first.
  const ShownFrame* shown() const { return shown_ ? &*shown_ : nullptr; }
  // The program has ended and its last frame is shown.
  bool finished() const;

  // --- the person's input ---
  // Makes the move (live_state.h): runs the machine on, or replaces it, fades the sound, and
  // shows the picture of the place it went to.
  void apply(const Move& move);
  // Counts the moves that made virtual time stand still or jump (a pause, a resume, a move
  // elsewhere): a front-end paced by the wall clock anchors its clock anew when it changes.
  uint64_t time_breaks() const { return time_breaks_; }
  // The sound through the cone from now on, or flat (a cone begun now, at rest).
  void set_cone(bool on) {
    if (on != cone_.has_value())
      cone_ = on ? std::optional<SpeakerCone>(SpeakerCone()) : std::nullopt;
  }
  // The number of the show's next sample the device is given (sample n is the sound at n / 48000
  // s of virtual time); 0 without sound.
  uint64_t next_sample() const { return feed_ ? feed_->samples_rendered() : 0; }
  // A key script set while the show runs: no move goes past its pass from now on.
  void set_key_at(std::optional<int32_t> pass) { rules_.key_at = pass; }
  // Characters typed: to the program's keyboard while it plays (never while paused).
  void type(std::span<const uint8_t> characters);

  // --- the inspector ---
  // Opened, each frame kept from now on carries a snapshot, and the frame shown gets one of the
  // machine as it stands; closed, no frame shows one.
  void set_inspecting(bool on);
  bool inspecting() const { return inspecting_; }

  void on_frame(const RetraceFrame& frame) override;

 private:
  void watch(const std::optional<SpeakerSynth>& sound_from);
  void unwatch();
  void show(ShownFrame frame);
  bool show_oldest_waiting();
  int32_t shown_position() const;
  void step_on(int32_t target);
  void replay_to(int32_t target, bool heard);
  void rehear();
  // The sound up to the machine's present (through the cone, with one) into samples_.
  void render_sound();
  // The sound up to the machine's present is not heard (it belongs to a stretch stood over).
  void skip_sound_to_present();
  uint64_t known_sound_until() const;
  Machine::StepEnd ran(Machine::StepEnd end);
  // The machine's picture (and cells) as it stands now, as a frame of `pass` at `time`.
  ShownFrame as_it_stands(int32_t pass, MachineTime time, uint64_t number) const;
  // With the console on the screen: the screen as DOS leaves it at frame `number` after the end.
  ShownFrame final_screen(uint64_t frames_after) const;

  Machine* machine_;
  Seeker* seeker_;
  SoundOut* sound_;
  LiveShowOptions options_;
  LiveRules rules_;
  LiveState state_;
  std::unique_ptr<SpeakerFeed> feed_;
  std::optional<SpeakerCone> cone_;  // what the feed's samples go through, with the cone
  std::unique_ptr<Inspector> inspector_;
  bool inspecting_ = false;
  std::deque<ShownFrame> waiting_;
  std::optional<ShownFrame> shown_;
  std::shared_ptr<const Frame> latest_picture_;  // of the latest frame kept
  uint64_t latest_retrace_clock_ = 0;            // the PIT clock of the latest retrace
  std::vector<int16_t> samples_;
  uint64_t time_breaks_ = 0;
  std::optional<MachineTime> ended_at_;  // with the console on the screen: the program's end
};
