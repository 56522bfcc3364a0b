// vgaintro: the intro on its emulated PC, shown by one of the front-ends.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/export_assets.h"
#include "app/loader.h"
#include "app/options.h"
#include "files/give_way.h"
#include "files/output_file.h"
#include "host/audio_out.h"
#include "host/headless.h"
#include "host/recorder.h"
#include "host/recording_progress.h"
#include "host/show_script.h"
#include "host/sound_file.h"
#include "host/standard_output.h"
#include "host/stop_signals.h"
#include "host/terminal.h"
#include "host/trace_writer.h"
#include "host/window.h"
#include "live/replay.h"
#include "live/seeker.h"
#include "platform/machine.h"

namespace {

// One line on standard error, which gives way to a stop as the outputs do: a terminal that
// takes nothing must not hold the program after it was asked to end.
int fail(const std::string& error) {
  const int descriptor = own_descriptor_for(STDERR_FILENO);
  if (descriptor >= 0) {
    write_giving_way(descriptor, "vgaintro: " + error + "\n");
    close(descriptor);
  }
  return 1;
}

// "a.png, t.txt and w.wav"
std::string listed(const std::vector<std::string>& paths) {
  std::string list;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) list += i + 1 == paths.size() ? " and " : ", ";
    list += paths[i];
  }
  return list;
}

// "interrupted: a.png and t.txt not written, /dev/stdout cut short"
std::string interrupted(const std::vector<std::string>& outputs) {
  std::vector<std::string> files;
  std::vector<std::string> streams;
  for (const std::string& path : outputs) {
    (written_straight_into(path) ? streams : files).push_back(path);
  }
  std::string said = "interrupted: ";
  if (!files.empty()) said += listed(files) + " not written";
  if (!files.empty() && !streams.empty()) said += ", ";
  if (!streams.empty()) said += listed(streams) + " cut short";
  return said;
}

// One run of the show: a fresh machine with the intro loaded, and what watches it besides the
// front-end: the script of --shot and --key-at, the --trace and the --wav. A live front-end that
// steps back or jumps gets a fresh machine from it; the run's exit code is that machine's.
struct Run : Seeker {
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  // Where the sound's synthesiser stands when the run begins (at --start-at, having heard every
  // edge of the passes run unseen).
  SpeakerSynth sound_from;
  // --speaker cone: the cone, standing where a whole run's would when the run begins.
  std::optional<SpeakerCone> cone_from;
  std::unique_ptr<ShowScript> script;
  std::unique_ptr<TraceWriter> trace;
  std::unique_ptr<SoundFile> sound;
  std::unique_ptr<StandardOutput> output;
  std::optional<int32_t> key_at_pass;
  // The run's outputs, each complete under its temporary name: they take their names together
  // at the end of a run that went well, or none of them does.
  OutputSet outputs;
  std::vector<std::string> output_paths;
  std::string refusal_;
  // The terminal's: the farewell kept until the terminal is back.
  std::optional<std::string> held_output;

  // Everything is attached after power-on, so that the trace and the sound begin with the
  // program's own start-up; or, with --start-at P, at the status check that begins pass P,
  // after the passes before it ran unseen and unheard.
  bool open(const Options& options, std::string& error) {
    load_intro(*machine);
    if (options.speaker == SpeakerSound::cone) cone_from.emplace();
    if (options.start_at_pass > 0) {
      // A headless run without --wav has nobody to hear it: the quicker replay that tells no edge.
      if (options.front_end == FrontEnd::headless && !options.wav_path) {
        replay_unheard(*machine, options.start_at_pass);
      } else {
        sound_from =
            replay_to_pass(*machine, options.start_at_pass, cone_from ? &*cone_from : nullptr);
      }
    }
    key_at_pass = options.key_at_pass;
    script = std::make_unique<ShowScript>(*machine, options.shots, key_at_pass);
    for (const ShotRequest& shot : options.shots) output_paths.push_back(shot.path);
    for (const auto& path : {options.trace_path, options.wav_path}) {
      if (path) output_paths.push_back(*path);
    }
    if (options.trace_path) {
      trace = TraceWriter::open(*machine, *options.trace_path, error);
      if (!trace) return false;
    }
    if (options.wav_path) {
      sound = SoundFile::open(*machine, *options.wav_path, error, sound_from, cone_from);
      if (!sound) return false;
    }
    if (trace) {
      refusal_ = "--trace is one run";
    } else if (sound) {
      refusal_ = "--wav is one run";
    } else if (!options.shots.empty()) {
      refusal_ = "--shot is one run";
    }
    return true;
  }

  // The farewell goes to standard output as the program writes it; or, for the terminal, it is
  // kept until the terminal is back (write_held_output).
  void pass_output_on() {
    output = std::make_unique<StandardOutput>(*machine, held_output ? &*held_output : nullptr);
  }
  void hold_output() {
    held_output.emplace();
    pass_output_on();
  }
  void write_held_output() {
    output.reset();
    if (held_output) write_standard_output(*held_output);
  }

  std::string refusal() const override { return refusal_; }
  std::optional<int32_t> key_at() const override { return key_at_pass; }

  // Only asked for when refusal() is empty: nothing but the script (its key, no shots) and the
  // standard output watch the machine then.
  Machine& fresh_machine() override {
    const bool passing_output_on = output != nullptr;
    output.reset();
    script.reset();
    machine = std::make_unique<Machine>();
    load_intro(*machine);
    script = std::make_unique<ShowScript>(*machine, std::vector<ShotRequest>{}, key_at_pass);
    if (passing_output_on) pass_output_on();
    return *machine;
  }

  // What went wrong beside the front-end: a picture, standard output.
  std::string error() const {
    std::string error = script->error();
    if (error.empty()) standard_output_written(error);
    return error;
  }

  // After the front-end is done: the first error said, or the interruption, which names every
  // output. The outputs are completed and take their names only when the run went well to its
  // end (a key, --key-at and closing the window end it well; a stop signal interrupts it); else
  // all of them are dropped.
  int finish(std::string front_end_error) {
    std::string error = std::move(front_end_error);
    if (StopSignals::last_signal() != 0 && !output_paths.empty()) error = interrupted(output_paths);
    if (error.empty()) error = this->error();
    if (error.empty()) outputs.add(std::move(script->pictures()));
    if (error.empty() && sound) sound->finish(outputs, error);
    if (error.empty() && trace) trace->finish(outputs, error);
    if (error.empty()) outputs.commit(error);
    if (!error.empty()) {
      outputs.discard();
      return fail(error);
    }
    return machine->exit_code();
  }
};

int run_headless(Run& run) {
  ::run_headless(*run.machine);
  return run.finish({});
}

// What a recording wrote and its size, on the terminal.
void say_written(const RecordTarget& target, uint64_t frames, RecordingProgress& progress) {
  std::error_code ignored;
  if (target.kind != RecordKind::png_frames) {
    progress.written(target.path, std::filesystem::file_size(target.path, ignored));
    return;
  }
  uint64_t bytes = 0;
  for (uint64_t n = 0; n < frames; ++n) {
    bytes += std::filesystem::file_size(png_frame_path(target.path, n), ignored);
  }
  progress.written(std::to_string(frames) + " frames, " + png_frame_path(target.path, 0) + " to " +
                       png_frame_path(target.path, frames - 1),
                   bytes);
}

int run_recorder(const Options& options, Run& run) {
  std::string error;
  const std::unique_ptr<Recorder> recorder =
      Recorder::open(*run.machine,
                     RecorderOptions{*options.record, options.scale,
                                     options.lossless ? VideoEncoding::lossless : options.encoding,
                                     options.fps, run.sound_from, run.cone_from, options.look},
                     error);
  if (!recorder) return fail(error);
  run.output_paths.insert(run.output_paths.begin(), options.record->path);
  // The passes the recording covers, a frame each.
  const int32_t end_pass = options.key_at_pass.value_or(show_facts().last_pass + 1);
  RecordingProgress progress(*run.machine, options.record->path,
                             static_cast<uint64_t>(std::max(1, end_pass - options.start_at_pass)));
  run.pass_output_on();
  run_flat_out(*run.machine);
  // The recording's own failure or interruption is said first; a run that failed otherwise
  // drops the recording unfinished.
  const std::string run_error = run.error();
  if (run_error.empty() || StopSignals::last_signal() != 0) recorder->finish(run.outputs, error);
  if (error.empty()) error = run_error;
  progress.clear();
  // Said once the run's outputs have taken their names.
  const bool recorded = error.empty();
  const int exit_code = run.finish(error);
  if (recorded && exit_code == 0)
    say_written(*options.record, recorder->frames_written(), progress);
  return exit_code;
}

LiveOptions live_options(const Options& options) {
  return LiveOptions{options.mute, options.scale, options.fullscreen,
                     show_facts(), options.look,  options.speaker};
}

int run_terminal(const Options& options, Run& run) {
  std::string error;
  // The sound first: a missing device is said on the normal screen, where it stays readable.
  std::unique_ptr<TerminalPlayer> player =
      TerminalPlayer::open(live_options(options), AudioDevice::open_for_show(options.mute), error);
  if (!player) return fail(error);
  run.hold_output();
  player->play(*run.machine, run.sound_from, &run, run.cone_from);
  player.reset();
  run.write_held_output();
  return run.finish({});
}

// The window where a display is available; without one, --window fails and the automatic
// choice goes to the terminal.
int run_window_or_terminal(const Options& options, Run& run) {
  std::string error;
  const std::unique_ptr<Window> window = Window::open(live_options(options), error);
  if (window) {
    run.pass_output_on();
    window->play(*run.machine, run.sound_from, &run, run.cone_from);
    return run.finish({});
  }
  if (options.front_end == FrontEnd::window) return fail(error);
  if (isatty(STDOUT_FILENO) == 0) {
    return fail(error + ", and standard output is not a terminal: try --headless or --record");
  }
  return run_terminal(options, run);
}

// A descriptor 0, 1 or 2 that was closed when the program started would be the next file opened:
// the farewell would go into the trace, or into the middle of a WAV. Each is opened on /dev/null
// instead, before anything else.
void open_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd) _exit(1);  // nothing can be said: there is no standard error
  }
}

int run_program(const std::vector<std::string>& arguments) {
  std::string error;
  const std::optional<Options> options = parse_options(arguments, error);
  if (!options) {
    std::fprintf(stderr, "vgaintro: %s\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::fputs(version_text().c_str(), stdout);
    return 0;
  }
  if (options->export_assets_folder) {
    if (!export_assets(*options->export_assets_folder, error)) return fail(error);
    return 0;
  }
  if (!check_outputs(*options, error)) return fail(error);
  const auto run = std::make_unique<Run>();
  if (!run->open(*options, error)) return fail(error);
  switch (options->front_end) {
    case FrontEnd::headless:
      return run_headless(*run);
    case FrontEnd::record:
      return run_recorder(*options, *run);
    case FrontEnd::terminal:
      return run_terminal(*options, *run);
    case FrontEnd::automatic:
    case FrontEnd::window:
      break;
  }
  return run_window_or_terminal(*options, *run);
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_descriptors();
  // Caught before any file is made: every way out removes what is unfinished.
  const StopSignals signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  try {
    return run_program(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    // Everything the run made is dropped on the way here.
    return fail("out of memory");
  }
}
