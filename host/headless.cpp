#include "host/headless.h"

#include "host/run_loop.h"
#include "host/standard_output.h"

void run_headless(Machine& machine) {
  const StandardOutput output(machine);
  run_flat_out(machine);
}
