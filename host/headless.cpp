#include "host/headless.h"

#include <cstdio>

#include "host/run_loop.h"
#include "host/stop_signals.h"

void StandardOutput::on_console_output(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void run_headless(Machine& machine) {
  const StopSignals signals{SIGINT, SIGTERM, SIGHUP};
  const StandardOutput output(machine);
  run_flat_out(machine);
}
