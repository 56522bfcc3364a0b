#include "host/headless.h"

#include "host/run_loop.h"
#include "host/standard_output.h"
#include "host/stop_signals.h"

void run_headless(Machine& machine) {
  const StopSignals signals{SIGINT, SIGTERM, SIGHUP};
  const StandardOutput output(machine);
  run_flat_out(machine);
}
