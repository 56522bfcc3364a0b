// vgaintro: the intro on its emulated PC, shown by one of the front-ends.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/export_assets.h"
#include "app/loader.h"
#include "app/options.h"
#include "host/headless.h"
#include "host/recorder.h"
#include "host/sound_file.h"
#include "host/terminal.h"
#include "host/trace_writer.h"
#include "host/window.h"
#include "platform/machine.h"

namespace {

int fail(const std::string& error) {
  std::fprintf(stderr, "vgaintro: %s\n", error.c_str());
  return 1;
}

// What a run writes besides its front-end's own output: --trace and --wav.
struct RunFiles {
  TraceWriter trace;
  SoundFile sound;
};

// A fresh machine with `host` attached (and the trace and sound files, when asked for), the
// intro run on it to its end, then `finish` for the host's own ending (the terminal put back,
// the sound played out, the file completed). Any host's error fails the run after the show.
template <typename Host, typename Finish>
int run_show(Host& host, RunFiles& files, Finish finish) {
  std::string error;
  int exit_code = 0;
  {
    Machine machine(&host);
    // Attached after power-on: the trace begins with the program's own start-up.
    if (files.trace.is_open()) files.trace.attach(machine);
    if (files.sound.is_open()) files.sound.attach(machine);
    if constexpr (requires { host.attach(machine); }) host.attach(machine);
    exit_code = run_intro(machine);
    if (!finish(error)) return fail(error);
    if (files.sound.is_open() && !files.sound.finish(error)) return fail(error);
  }
  if (files.trace.is_open() && !files.trace.finish(error)) return fail(error);
  return exit_code;
}

LiveOptions live_options(const Options& options) {
  return LiveOptions{options.shots, options.key_at_pass, options.mute, options.scale,
                     options.fullscreen};
}

template <typename Host>
int run_live(Host& host, RunFiles& files) {
  return run_show(host, files, [&](std::string& error) {
    host.finish();
    error = host.error();
    return error.empty();
  });
}

int run_headless(const Options& options, RunFiles& files) {
  HeadlessHost host(options.shots, options.key_at_pass);
  return run_show(host, files, [&](std::string& error) {
    error = host.error();
    return error.empty();
  });
}

int run_recorder(const Options& options, RunFiles& files) {
  std::string error;
  const RecorderOptions recorder_options{*options.record, options.scale, options.shots,
                                         options.key_at_pass, true};
  const std::unique_ptr<RecorderHost> host = RecorderHost::open(recorder_options, error);
  if (!host) return fail(error);
  return run_show(*host, files, [&](std::string& e) { return host->finish(e); });
}

int run_terminal(const Options& options, RunFiles& files) {
  std::string error;
  const std::unique_ptr<TerminalHost> host = TerminalHost::open(live_options(options), error);
  if (!host) return fail(error);
  return run_live(*host, files);
}

// The window where a display is available; without one, --window fails and the automatic
// choice goes to the terminal.
int run_window_or_terminal(const Options& options, RunFiles& files) {
  std::string error;
  const std::unique_ptr<WindowHost> host = WindowHost::open(live_options(options), error);
  if (host) return run_live(*host, files);
  if (options.front_end == FrontEnd::window) return fail(error);
  if (isatty(STDOUT_FILENO) == 0) {
    return fail(error + ", and standard output is not a terminal: try --headless or --record");
  }
  return run_terminal(options, files);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<Options> options =
      parse_options(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "vgaintro: %s\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("vgaintro %s\n", VGAINTRO_VERSION);
    return 0;
  }
  if (options->export_assets_folder) {
    if (!export_assets(*options->export_assets_folder, error)) return fail(error);
    return 0;
  }
  if (!check_outputs(*options, error)) return fail(error);
  RunFiles files;
  if (options->trace_path && !files.trace.open(*options->trace_path, error)) return fail(error);
  if (options->wav_path && !files.sound.open(*options->wav_path, error)) return fail(error);
  switch (options->front_end) {
    case FrontEnd::headless:
      return run_headless(*options, files);
    case FrontEnd::record:
      return run_recorder(*options, files);
    case FrontEnd::terminal:
      return run_terminal(*options, files);
    case FrontEnd::automatic:
    case FrontEnd::window:
      break;
  }
  return run_window_or_terminal(*options, files);
}
