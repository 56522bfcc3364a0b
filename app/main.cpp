// vgaintro: the intro on its emulated PC, shown by one of the front-ends.
#include <cstdio>
#include <string>
#include <vector>

#include "app/export_assets.h"
#include "app/loader.h"
#include "app/options.h"
#include "host/headless.h"
#include "host/trace_writer.h"
#include "platform/machine.h"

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
  TraceWriter trace;
  if (options->trace_path && !trace.open(*options->trace_path, error)) {
    std::fprintf(stderr, "vgaintro: %s\n", error.c_str());
    return 1;
  }
  HeadlessHost host(options->shots, options->key_at_pass);
  Machine machine(&host);
  // Attached after power-on: the trace begins with the program's own start-up.
  if (trace.is_open()) trace.attach(machine);
  const int exit_code = run_intro(machine);
  if (trace.is_open() && !trace.finish(error)) {
    std::fprintf(stderr, "vgaintro: %s\n", error.c_str());
    return 1;
  }
  if (!host.error().empty()) {
    std::fprintf(stderr, "vgaintro: %s\n", host.error().c_str());
    return 1;
  }
  return exit_code;
}
