// vgaintro: the intro on its emulated PC, shown by one of the front-ends.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/export_assets.h"
#include "app/loader.h"
#include "app/options.h"
#include "host/headless.h"
#include "host/recorder.h"
#include "host/recording_progress.h"
#include "host/replay.h"
#include "host/seeker.h"
#include "host/show_script.h"
#include "host/sound_file.h"
#include "host/standard_output.h"
#include "host/stop_signals.h"
#include "host/terminal.h"
#include "host/trace_writer.h"
#include "host/window.h"
#include "platform/machine.h"

namespace {

int fail(const std::string& error) {
  std::fprintf(stderr, "vgaintro: %s\n", error.c_str());
  return 1;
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
  std::string refusal_;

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
    script = std::make_unique<ShowScript>(*machine, options.shots, options.key_at_pass);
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
    } else if (options.key_at_pass) {
      refusal_ = "--key-at is one run";
    }
    return true;
  }

  // The farewell goes to standard output as the program writes it (not for the terminal, which
  // keeps it until the terminal is back).
  void pass_output_on() { output = std::make_unique<StandardOutput>(*machine); }

  std::string refusal() const override { return refusal_; }

  // Only asked for when refusal() is empty: nothing but the script (with nothing to do) and the
  // standard output watch the machine then.
  Machine& fresh_machine() override {
    const bool passing_output_on = output != nullptr;
    output.reset();
    script.reset();
    machine = std::make_unique<Machine>();
    load_intro(*machine);
    script = std::make_unique<ShowScript>(*machine, std::vector<ShotRequest>{}, std::nullopt);
    if (passing_output_on) pass_output_on();
    return *machine;
  }

  // What went wrong beside the front-end: a picture, standard output.
  std::string error() const {
    std::string error = script->error();
    if (error.empty()) standard_output_written(error);
    return error;
  }

  // After the front-end is done: the first error said; the trace and the sound are completed
  // only when the run went well, else their temporary files are dropped.
  int finish(std::string front_end_error) {
    std::string error = std::move(front_end_error);
    if (error.empty()) error = this->error();
    if (error.empty() && sound) sound->finish(error);
    if (error.empty() && trace) trace->finish(error);
    if (!error.empty()) return fail(error);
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
  // The passes the recording covers, a frame each.
  const int32_t end_pass = options.key_at_pass.value_or(last_pass + 1);
  RecordingProgress progress(*run.machine, options.record->path,
                             static_cast<uint64_t>(std::max(1, end_pass - options.start_at_pass)));
  run.pass_output_on();
  run_flat_out(*run.machine);
  // The recording's own failure or interruption is said first; a run that failed otherwise
  // drops the recording unfinished.
  const std::string run_error = run.error();
  if (run_error.empty() || StopSignals::last_signal() != 0) recorder->finish(error);
  if (error.empty()) error = run_error;
  progress.clear();
  if (error.empty()) say_written(*options.record, recorder->frames_written(), progress);
  return run.finish(error);
}

LiveOptions live_options(const Options& options) {
  return LiveOptions{options.mute, options.scale, options.fullscreen, show_scenes(),
                     last_pass,    options.look,  options.speaker};
}

int run_terminal(const Options& options, Run& run) {
  std::string error;
  const std::unique_ptr<TerminalPlayer> player = TerminalPlayer::open(live_options(options), error);
  if (!player) return fail(error);
  player->play(*run.machine, run.sound_from, &run);
  return run.finish({});
}

// The window where a display is available; without one, --window fails and the automatic
// choice goes to the terminal.
int run_window_or_terminal(const Options& options, Run& run) {
  std::string error;
  const std::unique_ptr<Window> window = Window::open(live_options(options), error);
  if (window) {
    run.pass_output_on();
    window->play(*run.machine, run.sound_from, &run);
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

}  // namespace

int main(int argc, char** argv) {
  open_standard_descriptors();
  // Caught before any file is made: every way out removes what is unfinished.
  const StopSignals signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  std::string error;
  const std::optional<Options> options =
      parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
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
