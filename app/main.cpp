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
#include "host/terminal.h"
#include "host/trace_writer.h"
#include "host/window.h"
#include "platform/machine.h"

namespace {

int fail(const std::string& error) {
  std::fprintf(stderr, "vgaintro: %s\n", error.c_str());
  return 1;
}

// A fresh machine with `host` attached (and the trace, when asked for), the intro run on it to
// its end, then `finish` for the host's own ending (the terminal put back, the sound played
// out, the file completed). Any host's error fails the run after the show.
template <typename Host, typename Finish>
int run_show(Host& host, TraceWriter& trace, Finish finish) {
  std::string error;
  int exit_code = 0;
  {
    Machine machine(&host);
    // Attached after power-on: the trace begins with the program's own start-up.
    if (trace.is_open()) trace.attach(machine);
    if constexpr (requires { host.attach(machine); }) host.attach(machine);
    exit_code = run_intro(machine);
    if (!finish(error)) return fail(error);
  }
  if (trace.is_open() && !trace.finish(error)) return fail(error);
  return exit_code;
}

LiveOptions live_options(const Options& options) {
  return LiveOptions{options.shots, options.key_at_pass, options.mute, options.scale,
                     options.fullscreen};
}

template <typename Host>
int run_live(Host& host, TraceWriter& trace) {
  return run_show(host, trace, [&](std::string& error) {
    host.finish();
    error = host.error();
    return error.empty();
  });
}

int run_headless(const Options& options, TraceWriter& trace) {
  HeadlessHost host(options.shots, options.key_at_pass);
  return run_show(host, trace, [&](std::string& error) {
    error = host.error();
    return error.empty();
  });
}

int run_recorder(const Options& options, TraceWriter& trace) {
  std::string error;
  const RecorderOptions recorder_options{*options.record, options.scale, options.shots,
                                         options.key_at_pass, true};
  const std::unique_ptr<RecorderHost> host = RecorderHost::open(recorder_options, error);
  if (!host) return fail(error);
  return run_show(*host, trace, [&](std::string& e) { return host->finish(e); });
}

int run_terminal(const Options& options, TraceWriter& trace) {
  std::string error;
  const std::unique_ptr<TerminalHost> host = TerminalHost::open(live_options(options), error);
  if (!host) return fail(error);
  return run_live(*host, trace);
}

// The window where a display is available; without one, --window fails and the automatic
// choice goes to the terminal.
int run_window_or_terminal(const Options& options, TraceWriter& trace) {
  std::string error;
  const std::unique_ptr<WindowHost> host = WindowHost::open(live_options(options), error);
  if (host) return run_live(*host, trace);
  if (options.front_end == FrontEnd::window) return fail(error);
  if (isatty(STDOUT_FILENO) == 0) {
    return fail(error + ", and standard output is not a terminal: try --headless or --record");
  }
  return run_terminal(options, trace);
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
  TraceWriter trace;
  if (options->trace_path && !trace.open(*options->trace_path, error)) return fail(error);
  switch (options->front_end) {
    case FrontEnd::headless:
      return run_headless(*options, trace);
    case FrontEnd::record:
      return run_recorder(*options, trace);
    case FrontEnd::terminal:
      return run_terminal(*options, trace);
    case FrontEnd::automatic:
    case FrontEnd::window:
      break;
  }
  return run_window_or_terminal(*options, trace);
}
