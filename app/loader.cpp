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

std::vector<InspectorScene> show_scenes() {
  std::vector<InspectorScene> scenes;
  int32_t first_pass = 0;
  for (const Scene& scene : scene_table) {
    scenes.push_back({scene.label, first_pass});
    first_pass += scene.frames + 1;
  }
  return scenes;
}
