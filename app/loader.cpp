#include "app/loader.h"

#include "driver/demo.h"
#include "platform/machine.h"

int run_intro(Machine& machine) {
  const ProgramRun run(machine);
  program_load();
  return demo_main();
}
