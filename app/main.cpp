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
#include "host/window.h"
#include "platform/machine.h"

namespace {

int fail(const std::string& error) {
  std::fprintf(stderr, "vgaintro: %s\n", error.c_str());
  return 1;
}

// The show on a live front-end: a fresh machine with the host attached, the intro run to its
// end, then the host's own ending (the terminal put back, the sound played out).
template <typename Host>
int run_live(Host& host) {
  Machine machine(&host);
  host.attach(machine);
  const int exit_code = run_intro(machine);
  host.finish();
  if (!host.error().empty()) return fail(host.error());
  return exit_code;
}

int run_headless(const Options& options) {
  HeadlessHost host(options.shots, options.key_at_pass);
  Machine machine(&host);
  const int exit_code = run_intro(machine);
  if (!host.error().empty()) return fail(host.error());
  return exit_code;
}

int run_recorder(const Options& options) {
  std::string error;
  RecorderOptions recorder_options{*options.record, options.scale, options.shots,
                                   options.key_at_pass, true};
  const std::unique_ptr<RecorderHost> host = RecorderHost::open(recorder_options, error);
  if (!host) return fail(error);
  int exit_code = 0;
  {
    Machine machine(host.get());
    host->attach(machine);
    exit_code = run_intro(machine);
    if (!host->finish(error)) return fail(error);
  }
  return exit_code;
}

LiveOptions live_options(const Options& options) {
  return LiveOptions{options.shots, options.key_at_pass, options.mute, options.scale,
                     options.fullscreen};
}

int run_terminal(const Options& options) {
  std::string error;
  const std::unique_ptr<TerminalHost> host = TerminalHost::open(live_options(options), error);
  if (!host) return fail(error);
  return run_live(*host);
}

int run_window_or_terminal(const Options& options) {
  std::string error;
  const std::unique_ptr<WindowHost> host = WindowHost::open(live_options(options), error);
  if (host) return run_live(*host);
  if (options.front_end == FrontEnd::window) return fail(error);
  if (isatty(STDOUT_FILENO) == 0) {
    return fail(error + ", and standard output is not a terminal: try --headless or --record");
  }
  return run_terminal(options);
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
    if (!export_assets(*options->export_assets_folder, error)) {
      std::fprintf(stderr, "vgaintro: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (!check_outputs(*options, error)) {
    std::fprintf(stderr, "vgaintro: %s\n", error.c_str());
    return 1;
  }
  switch (options->front_end) {
    case FrontEnd::headless:
      return run_headless(*options);
    case FrontEnd::record:
      return run_recorder(*options);
    case FrontEnd::terminal:
      return run_terminal(*options);
    case FrontEnd::automatic:
    case FrontEnd::window:
      break;
  }
  return run_window_or_terminal(*options);
}
