#include "app/loader.h"

#include "driver/demo.h"
#include "platform/machine.h"

void load_intro(Machine& machine) {
  machine.load_program([] {
    program_load();
    return demo_main();
  });
}

int run_intro(Machine& machine) {
  load_intro(machine);
  while (machine.run() != Machine::StepEnd::program_ended) machine.end_input();
  return machine.exit_code();
}

const ShowFacts& show_facts() {
  static const ShowFacts facts = [] {
    ShowFacts f;
    int32_t first_pass = 0;
    for (const Scene& scene : scene_table) {
      f.scenes.push_back({scene.label, first_pass});
      first_pass += scene.frames + 1;
    }
    f.last_pass = first_pass - 1;
    return f;
  }();
  return facts;
}
